// Texts between the program and Qt: the program's texts are bytes in the system's encoding
// (plain ASCII for its own messages; typed lines and file names as the system gives them).
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kit::qt {

inline QString qt_text(std::string_view text) {
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string program_text(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

}  // namespace kit::qt
