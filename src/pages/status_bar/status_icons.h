#pragma once

#include <QColor>
#include <QIcon>

namespace quillon {

// The status bar's pictures, drawn as vector paths in one colour so that they
// follow the theme: a USB plug, a network, a download arrow and a bin.
enum class StatusIcon { usb, network, download, remove };

QIcon statusIcon(StatusIcon kind, const QColor& color);

}  // namespace quillon
