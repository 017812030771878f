// The program's pictures come from the bundled set, tinted in the theme's
// colours, whatever icon theme the desktop has.

#include "core/app_directory.h"
#include "core/registry.h"
#include "core/theme_mode.h"
#include "pages/main_page.h"
#include "provider/program_settings_notifier.h"
#include "support/test_env.h"
#include "widgets/icons.h"
#include "widgets/orvanta_app.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quillon {
namespace {

using test::waitUntil;

// This list fills the foreign theme and drives the pixel comparison, so an icon left out of it is
// covered by neither.
constexpr IconName kAllIcons[] = {
    IconName::plus, IconName::cross,    IconName::save,     IconName::clear,  IconName::magnifier,
    IconName::dots, IconName::cable,    IconName::openFile, IconName::floppy, IconName::eye,
    IconName::gear, IconName::usbStick, IconName::download, IconName::bin,    IconName::toBottom,
    IconName::sun,  IconName::moon,
};

// A desktop icon theme in a temporary folder whose every picture is a red
// square, under each name the program's pictures go by (with and without the
// "-symbolic" ending), made the application's icon theme for the test.
class ForeignIconTheme {
public:
    // The three current settings are saved in the initialiser list, before the body replaces them.
    // They are global to the application, so the destructor has to put them back for later tests.
    ForeignIconTheme()
        : _paths(QIcon::themeSearchPaths()),
          _name(QIcon::themeName()),
          _fallback(QIcon::fallbackThemeName()) {
        const QString root = _dir.path() + QStringLiteral("/Foreign");
        // Creates the root folder on the way, which the index file needs because QFile makes no
        // folders.
        QDir().mkpath(root + QStringLiteral("/scalable"));
        write(root + QStringLiteral("/index.theme"),
              "[Icon Theme]\nName=Foreign\nDirectories=scalable\n\n"
              "[scalable]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        for (const IconName name : kAllIcons) {
            // Drops the path and the last suffix: a file "list-add-symbolic.svg" gives
            // "list-add-symbolic", and the next line shortens that to "list-add". The ending is
            // cut by length without being checked, so every bundled file name has to carry it.
            const QString symbolic = QFileInfo(iconFile(name)).completeBaseName();
            const QString plain = symbolic.chopped(int(qstrlen("-symbolic")));
            for (const QString& stem : {symbolic, plain}) {
                write(root + QStringLiteral("/scalable/") + stem + QStringLiteral(".svg"),
                      "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                      "<rect width='16' height='16' fill='#ff0000'/></svg>");
            }
        }
        // Switched on after the files are written. The fallback is set as well, so that a name
        // missing here cannot be answered by the desktop's own fallback theme.
        QIcon::setThemeSearchPaths({_dir.path()});
        QIcon::setThemeName(QStringLiteral("Foreign"));
        QIcon::setFallbackThemeName(QStringLiteral("Foreign"));
    }
    // The body runs before the members are destroyed, so the search path has stopped pointing at
    // the temporary folder by the time that folder is deleted.
    ~ForeignIconTheme() {
        QIcon::setThemeSearchPaths(_paths);
        QIcon::setThemeName(_name);
        QIcon::setFallbackThemeName(_fallback);
    }

private:
    // A function of its own because a fatal assertion returns from the function it is in, which a
    // constructor does not allow. A failure ends this write but not the constructor.
    static void write(const QString& path, const char* text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(text);
    }

    QTemporaryDir _dir;
    QStringList _paths;
    QString _name;
    QString _fallback;
};

// The limits are wide enough to catch red blended with a background at an icon's edge, not just
// the pure #ff0000 of the foreign squares.
bool isRed(const QColor& c) {
    return c.alpha() > 60 && c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

// Alpha is left out; where it matters, the caller compares it separately.
bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The bundled SVG itself, drawn at `size`: the shape a tinted picture must have.
QImage bundledShape(IconName name, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this the alpha outside the shape would be
    // random.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(iconFile(name)).render(&painter, QRectF(0, 0, size, size));
    return image;
}

struct ThemeCase {
    const char* label;
    // A function rather than a theme, so the static table does not need the themes to exist before
    // the tests run.
    const Theme& (*theme)();
};
const ThemeCase kThemes[] = {{"light", &lightTheme}, {"dark", &darkTheme}};

TEST(IconLook, EachPictureIsTheBundledShapeFilledWithTheRoleColour) {
    ForeignIconTheme foreign;
    // The desktop's theme would answer with its red square.
    ASSERT_TRUE(isRed(
        QIcon::fromTheme(QStringLiteral("list-add")).pixmap(16, 16).toImage().pixelColor(8, 8)));
    constexpr int kSize = 32;
    for (const ThemeCase& t : kThemes) {
        const Theme& theme = t.theme();
        for (const IconName name : kAllIcons) {
            const QString label =
                QStringLiteral("%1 %2").arg(QLatin1String(t.label), iconFile(name));
            const QImage shape = bundledShape(name, kSize);
            for (const IconRole role : {IconRole::onSurface, IconRole::onPrimary}) {
                const QColor ink = role == IconRole::onPrimary ? theme.onPrimary : theme.onSurface;
                const QIcon picture = tintedIcon(name, theme, role);
                EXPECT_EQ(picture.name(), iconFile(name)) << label.toStdString();
                const QImage normal = picture.pixmap(kSize, kSize).toImage();
                const QImage disabled =
                    picture.pixmap(QSize(kSize, kSize), QIcon::Disabled).toImage();
                // Fatal, because the loops below read both pictures at the same coordinates and
                // would leave a smaller one.
                ASSERT_EQ(normal.size(), QSize(kSize, kSize)) << label.toStdString();
                int inked = 0;
                for (int y = 0; y < kSize; ++y) {
                    for (int x = 0; x < kSize; ++x) {
                        const QColor got = normal.pixelColor(x, y);
                        const int alpha = shape.pixelColor(x, y).alpha();
                        // The bundled outline, pixel for pixel.
                        ASSERT_NEAR(got.alpha(), alpha, 1)
                            << label.toStdString() << " at " << x << "," << y;
                        // Colour is compared on nearly opaque pixels because premultiplied storage
                        // rounds it. At alpha 200 one step is about 255 / 200 = 1.3 in the colour
                        // read back, within the tolerance of 2; at alpha 20 it would be about 13.
                        if (alpha >= 200) {
                            ++inked;
                            ASSERT_TRUE(near(got, ink, 2)) << label.toStdString();
                        }
                        // Disabled: the same shape, faded.
                        const int faded = disabled.pixelColor(x, y).alpha();
                        // A fully opaque pixel must fade to about 255 * 0.38 = 96.9, so 95 to 98
                        // pass.
                        ASSERT_NEAR(faded, alpha * 0.38, 2) << label.toStdString();
                    }
                }
                // Guards against an empty pass: if the bundled file failed to draw, two blank
                // pictures would match pixel for pixel.
                EXPECT_GT(inked, 20) << label.toStdString();
            }
        }
    }
}

// The main page inside the frame, in one theme.
struct ThemedPage {
    // Declared first because the registry's initialiser uses it, and destroyed last for the same
    // reason.
    test::TestPlatform platform;
    std::unique_ptr<Registry> registry = std::make_unique<Registry>(platform.platform());
    std::unique_ptr<OrvantaApp> frame;

    explicit ThemedPage(bool dark) {
        // Set before the frame is built, so that its first build already uses the wanted theme.
        registry->read(themeProvider)->setValue(dark ? ThemeMode::dark : ThemeMode::light);
        frame = std::make_unique<OrvantaApp>(
            *registry, QStringLiteral("Quillon 2"), new MainPage(*registry),
            QList<QLocale>{QLocale(QLocale::English, QLocale::UnitedStates)},
            getApplicationDirectory(*platform.documents, QStringLiteral("logs")));
        frame->resize(1000, 700);
        frame->show();
        // The results of both waits are ignored. After a timeout the constructor still finishes,
        // and the missing button is reported by the test that looks for it.
        waitUntil([&] { return registry->read(programSettingsProvider)->isLoaded(); });
        // The start-up's empty file brings its tab and close button.
        waitUntil([&] { return visibleButton(QStringLiteral("Close file")) != nullptr; });
    }
    // The frame was given a reference to the registry, so it has to go first.
    ~ThemedPage() {
        frame.reset();
        registry.reset();
    }

    // Searches the whole widget tree and skips hidden buttons, since a name may also belong to one
    // that is not on screen. The result is null when nothing matches.
    QAbstractButton* visibleButton(const QString& name) const {
        for (QAbstractButton* b : frame->findChildren<QAbstractButton*>()) {
            if (b->isVisible() && b->accessibleName() == name) {
                return b;
            }
        }
        return nullptr;
    }
};

TEST(IconLook, TheWindowsPicturesIgnoreAForeignDesktopThemeAndTakeTheThemeColour) {
    ForeignIconTheme foreign;
    // These are accessible names, so renaming a button for screen readers breaks the lookup here.
    const char* const names[] = {
        "Add new file", "Close file",      "Connection settings",    "Open file",
        "Save file as", "View settings",   "Communication settings", "Export",
        "Clear",        "Filter settings",
    };
    for (const ThemeCase& t : kThemes) {
        // Declared inside the loop, so one theme's window is gone before the next is built, and
        // both live within the lifetime of the foreign theme.
        ThemedPage page(t.theme().dark);
        const QColor ink = t.theme().onSurface;
        for (const char* name : names) {
            const std::string label = std::string(t.label) + " " + name;
            QAbstractButton* button = page.visibleButton(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << label;
            EXPECT_TRUE(button->icon().name().startsWith(QStringLiteral(":/assets/icons/")))
                << label << ": " << button->icon().name().toStdString();
            // Sampled on screen where the picture sits, in the middle of the
            // button: the theme's text colour, nothing of the foreign set.
            const QImage shot = button->grab().toImage();
            // The area has the icon's nominal size and is centred on the button. Clipping it to
            // the picture keeps pixelColor within valid coordinates when the button is smaller
            // than its icon.
            QRect area(QPoint(0, 0), button->iconSize());
            area.moveCenter(button->rect().center());
            area &= shot.rect();
            int inked = 0;
            int red = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // The tolerance is wider than in the shape test because here the icon is
                    // already blended with the button behind it.
                    inked += near(c, ink, 12) ? 1 : 0;
                    red += isRed(c) ? 1 : 0;
                }
            }
            // A few solid pixels are enough to show that the picture was drawn in the theme's
            // colour, while a single red one would betray the foreign set.
            EXPECT_GT(inked, 6) << label;
            EXPECT_EQ(red, 0) << label;
        }
    }
}

}  // namespace
}  // namespace quillon
