// Texts of the spectrum panel: the verdict on a track's frequency content
// (a detail and a short form per case), and why the data is missing.

#include "l10n/text_catalog.h"

namespace moravine {
namespace {

// Each verdict has a detail text and a second one whose key adds "Short"; a new case needs both.
// {cutoff} and {nyquist} must arrive with their unit, since none follows them, while {rate}, {cd}
// and {share} are bare numbers: a {share} of 80 reads "80% of the full band". The Unknown texts
// have no {format}, because they say that the format could not be read. "spectrum.cut320" leaves
// open that the recording itself holds nothing higher, whereas "spectrum.cut320Lossy" names the
// format and blames the encoding; their short forms are the same in both languages.
constexpr TextEntry kSpectrumTexts[] = {
    {"spectrum.thisFile", "this file", "这个文件"},
    {"spectrum.noScale", "The server sent no sample rate or frequency scale, so nothing can be judged; upgrading the server fixes it.",
     "服务端没有返回采样率与频率刻度，无法判断——升级服务端即可。"},
    {"spectrum.noScaleShort", "No frequency scale", "缺少频率刻度"},
    {"spectrum.noCutoff", "The whole track stays below the measurable level: no frequency limit can be found",
     "整首歌的能量都低于可测阈值，测不出频率上限"},
    {"spectrum.noCutoffShort", "No frequency limit found", "测不出频率上限"},
    {"spectrum.upsampled",
     "The file claims a {rate} kHz sample rate, but its energy reaches only {cutoff}, just the CD limit. This hi-res "
     "file is most likely upsampled from a CD and sounds no better than one.",
     "文件标称 {rate} kHz 采样率，但能量只铺到 {cutoff}——正好是 CD 的上限。这份 hi-res 很可能是 CD 升频来的，听感不会比 CD 更好。"},
    {"spectrum.upsampledShort", "Only up to {cutoff}, probably upsampled from CD", "只到 {cutoff}，疑似 CD 升频"},
    {"spectrum.hiResUnknown",
     "The energy reaches {cutoff}, beyond the CD limit: real hi-res content. The file format cannot be read, so "
     "whether it is lossless cannot be told.",
     "能量铺到 {cutoff}，超过 CD 上限，属于真 hi-res 内容。但读不到文件格式，无法判断是不是无损。"},
    {"spectrum.hiResUnknownShort", "Beyond the CD limit, format unknown", "超过 CD 上限，格式未知"},
    {"spectrum.hiResLossy",
     "The energy reaches {cutoff}, beyond the CD limit. But {format} is a lossy format: a high sample rate does not "
     "mean nothing was lost.",
     "能量铺到 {cutoff}，超过 CD 上限。但 {format} 是有损格式，高采样率不代表没丢过采样。"},
    {"spectrum.hiResLossyShort", "Beyond the CD limit, but a lossy format", "超过 CD 上限，但格式有损"},
    {"spectrum.hiResLossless",
     "The energy reaches {cutoff}, {cd}% of the CD limit. Lossy encoding at CD rates never goes above 23 kHz, so "
     "this is real hi-res content; with the {format} format it can be taken as lossless.",
     "能量铺到 {cutoff}，是 CD 上限的 {cd}%。有损编码在 CD 规格下最高到不了 23kHz 以上，所以这确实是 hi-res 内容；配合 {format} 格式，可以认定无损。"},
    {"spectrum.hiResLosslessShort", "Real hi-res, {cutoff}, lossless", "真 hi-res，{cutoff}，无损"},
    {"spectrum.fullUnknown",
     "The highs reach {cutoff} (full band {nyquist}) with no sign of a cut. The file format cannot be read, so "
     "whether it is lossless cannot be told.",
     "高频一直铺到 {cutoff}（满带宽 {nyquist}），没有截断痕迹。但读不到文件格式，无法判断是不是无损。"},
    {"spectrum.fullUnknownShort", "Full band to {cutoff}, format unknown", "铺满 {cutoff}，格式未知"},
    {"spectrum.fullLossy",
     "The highs reach {cutoff} (full band {nyquist}), but {format} is a lossy format in itself: samples were dropped "
     "when it was encoded, and a full spectrum does not prove it lossless. For real lossless, use FLAC / WAV.",
     "高频铺到了 {cutoff}（满带宽 {nyquist}），但 {format} 本身就是有损格式：编码时已经丢过采样，频谱铺满也不能说明无损。想听真无损请换 FLAC / WAV。"},
    {"spectrum.fullLossyShort", "Full band, but a lossy format", "铺满，但格式有损"},
    {"spectrum.fullLossless",
     "The highs reach {cutoff} (full band {nyquist}) with no sign of a cut; with the {format} format it can be taken "
     "as lossless.",
     "高频一直铺到 {cutoff}（满带宽 {nyquist}），没有截断痕迹；配合 {format} 格式，可以认定是无损。"},
    {"spectrum.fullLosslessShort", "Full band to {cutoff}, lossless", "铺满 {cutoff}，无损"},
    {"spectrum.cut320",
     "The highs reach {cutoff} ({share}% of the full band {nyquist}): the typical cut of a 320k lossy transcode; the "
     "original recording may also hold nothing higher.",
     "高频铺到 {cutoff}（满带宽 {nyquist} 的 {share}%）——属于 320k 级有损转码的典型截断；也可能原始录音本身就没有更高频。"},
    {"spectrum.cut320Short", "Cut at {cutoff}, about 320k", "到 {cutoff} 就断了，约 320k"},
    {"spectrum.cut320Lossy",
     "The highs reach {cutoff} ({share}% of the full band {nyquist}): the typical cut of a 320k lossy transcode; "
     "{format} is a lossy format, so the encoding made this cut.",
     "高频铺到 {cutoff}（满带宽 {nyquist} 的 {share}%）——属于 320k 级有损转码的典型截断；{format} 是有损格式，这个截断基本就是编码造成的。"},
    {"spectrum.cut320LossyShort", "Cut at {cutoff}, about 320k", "到 {cutoff} 就断了，约 320k"},
    {"spectrum.cut200",
     "The highs stop at {cutoff} ({share}% of the full band {nyquist}): typical of 200 to 320k lossy encoding.",
     "高频在 {cutoff} 断开（满带宽 {nyquist} 的 {share}%）——是 200~320k 级有损编码的典型特征。"},
    {"spectrum.cut200Short", "Cut at {cutoff}, about 200 to 320k", "断在 {cutoff}，约 200~320k"},
    {"spectrum.cut128",
     "The highs stop at {cutoff} ({share}% of the full band {nyquist}): matching 128 to 192k lossy encoding.",
     "高频在 {cutoff} 断开（满带宽 {nyquist} 的 {share}%）——对应 128~192k 级有损编码。"},
    {"spectrum.cut128Short", "Cut at {cutoff}, about 128 to 192k", "断在 {cutoff}，约 128~192k"},
    {"spectrum.cutLow",
     "The highs reach only {cutoff} ({share}% of the full band {nyquist}): a low-bitrate lossy file, or one "
     "compressed twice.",
     "高频只到 {cutoff}（满带宽 {nyquist} 的 {share}%）——低码率有损，或被二次压缩过。"},
    {"spectrum.cutLowShort", "Only up to {cutoff}, low bitrate", "只到 {cutoff}，低码率"},
    // Why there is no data.
    {"spectrum.noReason", "the server gave no reason", "服务端没有说明原因"},
    {"spectrum.oldServer", "the server is too old; upgrade it to see the reason", "服务端版本较旧，升级后能看到具体原因"},
    {"spectrum.unavailableNoReason", "No spectrum (the server gave no reason)", "频谱取不到（服务端没有说明原因）"},
    {"spectrum.unavailableOldServer", "No spectrum (the server is too old; upgrade it to see the reason)",
     "频谱取不到（服务端版本较旧，升级后能看到具体原因）"},
    // The panel.
    {"spectrum.title", "Spectrum analysis", "频谱分析"},
    {"spectrum.fileUnreadable", "The spectrum file cannot be read", "频谱文件读取失败"},
    {"spectrum.analysingLimit", "Analysing the frequency limit…", "正在分析频率上限…"},
    {"spectrum.limitFailed", "The frequency limit cannot be judged: {error}", "无法判断频率上限：{error}"},
    {"spectrum.serverTimedOut", "the server did not answer in time", "服务端响应超时"},
    {"spectrum.serverUnreachable", "the server cannot be reached", "连不上服务端"},
    {"spectrum.unavailable", "Spectrum unavailable", "频谱不可用"},
    {"spectrum.unavailableReason", "Spectrum unavailable: {reason}", "频谱不可用：{reason}"},
    {"spectrum.none", "This track has no spectrum", "这首歌没有可用的频谱"},
};

// If this source is linked from a static library, a linker may leave out the whole object file
// when no symbol in it is needed elsewhere, and this table offers none because its linkage is
// internal. The texts would then be absent without a build error, so keep the file among the
// sources linked directly when changing the build. The lower-case reasons in the array, such as
// "the server gave no reason", are fragments that fit the {reason} of
// "spectrum.unavailableReason", while the keys starting with "spectrum.unavailable" that name a
// cause are full messages and need no such wrapping.
const TextTable spectrumTextsTable("spectrum", kSpectrumTexts);

}  // namespace
}  // namespace moravine
