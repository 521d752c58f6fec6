#pragma once
// CursorBlinkLimiter: text cursors stop blinking after a while without input.
//
// Every blink of a text cursor is a new frame of the whole window: a focused
// field left alone would keep the renderer busy twice a second for as long
// as the program sits there. Like the desktop toolkits, the cursor blinks
// while the user works and then stays on, steady, once nothing has been
// typed or clicked for `idleLimit`; the next key, click, wheel turn, input
// method event or window activation starts it blinking again.
//
// It works through the application's cursor flash time (QStyleHints): a
// flash time of 0 means "always on" to every Qt Quick text item (TextInput,
// TextEdit and the controls built on them), which stop their blink timers
// when it changes. The flash time the platform gave is put back on input and
// when the limiter goes away.
//
// One limiter per process (install() makes it); tests make their own with a
// short limit.

#include <QObject>
#include <QTimer>

#include <chrono>

namespace moravine {

class CursorBlinkLimiter : public QObject {
    Q_OBJECT
public:
    // How long a cursor blinks after the last input.
    static constexpr std::chrono::milliseconds kDefaultIdleLimit{5000};

    explicit CursorBlinkLimiter(std::chrono::milliseconds idleLimit = kDefaultIdleLimit, QObject *parent = nullptr);
    ~CursorBlinkLimiter() override;

    // Makes the process's limiter (once; later calls do nothing). It lives
    // as long as the application object.
    static void install();

    // Whether cursors are blinking now (false once the idle limit passed).
    bool blinking() const { return _blinking; }
    // The flash time put back when input comes.
    int platformFlashTime() const { return _platformFlashTime; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onInput();
    void _stopBlinking();

    QTimer _idle;
    int _platformFlashTime = 0;
    bool _blinking = true;
};

}  // namespace moravine
