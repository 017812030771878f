// Every checkable or pressable control of the main page, found by the name a
// screen reader hears, does the same for a click, Space, Enter (both keys)
// and its accessibility action; its shown state follows what holds.

#include "page_fixture.h"
#include "pages/main_page.h"
#include "provider/command_file_notifier.h"
#include "provider/program_settings_notifier.h"
#include "provider/response_data_notifier.h"
#include "provider/tag_settings_notifier.h"
#include "support/activation.h"
#include "widgets/overlay_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <functional>

namespace quillon {
namespace {

using test::activate;
using test::Activation;
using test::activationName;
using test::PageFixture;
using test::waitUntil;

// The shown button with this accessible name anywhere in the window.
QAbstractButton* named(QWidget* root, const QString& name) {
    for (QAbstractButton* b : root->window()->findChildren<QAbstractButton*>()) {
        if (b->accessibleName() == name && b->isVisible()) {
            return b;
        }
    }
    return nullptr;
}

// Runs `body` inside the dialog `opener` opens (the dialog runs its own
// loop), then closes it.
void withDialog(MainPage& page, const QString& opener, const std::function<void()>& body) {
    bool ran = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (OverlayDialog::top(&page)) {
            poll.stop();
            body();
            ran = true;
            closeTopDialog(&page);
        }
    });
    poll.start();
    activate(named(&page, opener), Activation::click);
    EXPECT_TRUE(waitUntil([&] { return ran; })) << opener.toStdString();
    poll.stop();
    EXPECT_TRUE(waitUntil([&] { return OverlayDialog::top(&page) == nullptr; }));
}

struct Row {
    const char* name;
    // Reads what the control stands for: a setting or a count.
    std::function<int()> state;
};

TEST(ControlWays, ThePagesOwnControlsDoTheSameEveryWay) {
    PageFixture f;
    MainPage& page = f.show();
    Registry& registry = *f.registry;
    auto* commands = registry.read(commandProvider);
    auto* settings = registry.read(programSettingsProvider);
    auto* tags = registry.read(tagSettingsProvider);
    const Row rows[] = {
        {"Tags", [&] { return int(tags->settings().panelVisible); }},
        {"Autosave", [&] { return int(settings->state().autoSave); }},
        {"Add new file", [&] { return int(commands->files().size()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (Activation way : test::allActivations()) {
            SCOPED_TRACE(activationName(way));
            QAbstractButton* control = named(&page, row.name);
            ASSERT_NE(control, nullptr);
            const int before = row.state();
            const bool wasChecked = control->isChecked();
            activate(control, way);
            EXPECT_TRUE(waitUntil([&] { return row.state() != before; }));
            if (control->isCheckable()) {
                // The control shows what the holder now holds.
                EXPECT_NE(control->isChecked(), wasChecked);
                EXPECT_EQ(int(control->isChecked()), row.state());
            } else {
                EXPECT_EQ(row.state(), before + 1);
            }
        }
    }
}

TEST(ControlWays, ButtonsThatOpenADialogOpenItEveryWay) {
    PageFixture f;
    MainPage& page = f.show();
    for (const char* name :
         {"Filter settings", "View settings", "Communication settings", "Connection settings"}) {
        SCOPED_TRACE(name);
        for (Activation way : test::allActivations()) {
            SCOPED_TRACE(activationName(way));
            bool opened = false;
            QTimer poll;
            poll.setInterval(5);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (OverlayDialog::top(&page)) {
                    poll.stop();
                    opened = true;
                    closeTopDialog(&page);
                }
            });
            poll.start();
            activate(named(&page, name), way);
            EXPECT_TRUE(waitUntil([&] { return opened; }));
            poll.stop();
            ASSERT_TRUE(waitUntil([&] { return OverlayDialog::top(&page) == nullptr; }));
        }
    }
}

TEST(ControlWays, DialogSwitchesFlipTheirSettingEveryWay) {
    PageFixture f;
    MainPage& page = f.show();
    auto* data = f.registry->read(responseDataProvider);
    struct Switch {
        const char* opener;
        const char* name;
        std::function<bool()> holder;  // the setting, or null when only the dialog shows it
    };
    const Switch switches[] = {
        {"Filter settings", "Case sensitive", [&] { return data->isFilterCaseSensitive(); }},
        {"Filter settings", "Unicode", [&] { return data->isFilterUnicode(); }},
        {"Filter settings", "Dot all", [&] { return data->isFilterDotAll(); }},
        {"View settings", "Show commands:", nullptr},
        {"View settings", "Chat Style:", nullptr},
        {"Communication settings", "Auto-Reconnect:", nullptr},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.name);
        bool last = false;
        withDialog(page, s.opener, [&] {
            QAbstractButton* control = named(&page, s.name);
            ASSERT_NE(control, nullptr);
            for (Activation way : test::allActivations()) {
                SCOPED_TRACE(activationName(way));
                const bool before = control->isChecked();
                activate(control, way);
                EXPECT_TRUE(waitUntil([&] { return control->isChecked() != before; }));
                if (s.holder) {
                    EXPECT_EQ(s.holder(), control->isChecked());
                }
                // Enter flips the switch and leaves the dialog open.
                EXPECT_NE(OverlayDialog::top(&page), nullptr);
            }
            last = control->isChecked();
        });
        // Kept by its holder: the dialog built anew shows the same.
        withDialog(page, s.opener, [&] {
            QAbstractButton* control = named(&page, s.name);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->isChecked(), last);
        });
    }
}

}  // namespace
}  // namespace quillon
