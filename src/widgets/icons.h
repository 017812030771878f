#pragma once

#include <QIcon>
#include <QString>

namespace quillon {

struct Theme;

// The program's pictures, named for what they show. Each is an SVG of the
// bundled symbolic icon set (":/assets/icons/Adwaita", licence alongside).
enum class IconName {
    plus,
    cross,
    save,
    clear,
    magnifier,
    dots,
    cable,
    openFile,
    floppy,
    eye,
    gear,
    usbStick,
    download,
    bin,
    toBottom,
    sun,
    moon,
};

// The theme colour a picture is drawn in: the text colour of the surface it
// sits on, or of the primary colour where it sits on a primary fill.
enum class IconRole { onSurface, onPrimary };

// The picture `name` drawn in the colour of `role` from `theme`, and faded in
// the disabled mode. Always the bundled picture, whatever icon theme the
// desktop has, so the program looks the same everywhere. Event loop thread.
QIcon tintedIcon(IconName name, const Theme& theme, IconRole role = IconRole::onSurface);

// The resource path of the picture's SVG.
QString iconFile(IconName name);

}  // namespace quillon
