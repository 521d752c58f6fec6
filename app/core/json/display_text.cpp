/*
 * Shortens text so that the added ellipsis still counts within the limit.
 */
#include "core/json/display_text.h"

namespace moravine {

QString boundedDisplayText(QString text, qsizetype limit) {
    // With a limit of 1, cut would be 0 and the lookup below would read index -1.
    if (text.size() <= limit || limit < 2) return text;
    qsizetype cut = limit - 1;  // room for the ellipsis
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    text.truncate(cut);
    text.append(QChar(0x2026));
    text.squeeze();
    return text;
}

}  // namespace moravine
