#pragma once
// A short sound file for tests that need a real stream: a quiet square wave
// (±800, 16-sample period) as a mono 16-bit WAV at 8 kHz.

#include <QByteArray>

namespace moravine::test {

QByteArray squareToneWav(int seconds);

}  // namespace moravine::test
