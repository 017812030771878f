// The real program read and driven over the accessibility bus: the tab strip
// shows exactly the open files after every add, close, select and restart,
// and "Record", "Tags" and "Autosave" do the same for a click, Space,
// Enter with the focus on it, and each of its accessibility actions; so do the
// buttons that open a dialog, each usable again once Escape closed it.

#include "e2e_fixture.h"

#include <functional>
#include <span>

namespace quillon {
namespace {

using test::AccessibleRef;
using test::ProgramFixture;
using test::waitUntil;

enum class Way { click, space, enter, action };

const char* wayName(Way way) {
    switch (way) {
        case Way::click:
            return "click";
        case Way::space:
            return "Space";
        case Way::enter:
            return "Enter";
        case Way::action:
            break;
    }
    return "action";
}

struct Row;

class ControlsRun : public ProgramFixture {
protected:
    // Tries every way of activating each row's control.
    void runRows(std::span<const Row> rows);

    // An in-window dialog is on show; with a title, one that shows that label.
    bool dialogShows(const QString& title) {
        const AccessibleRef dialog = reader->find(
            application(),
            [&](const QString& role, const QString&) { return role == QLatin1String("dialog"); });
        if (dialog.isNull() || !reader->isShowing(dialog)) {
            return false;
        }
        if (title.isEmpty()) {
            return true;
        }
        const AccessibleRef heading = reader->find(dialog, "label", title);
        return !heading.isNull() && reader->isShowing(heading);
    }

    void startProgram() {
        launch();
        ASSERT_TRUE(started);
        ASSERT_FALSE(application().isNull()) << run->output().toStdString();
        ASSERT_FALSE(widget("text", "Command editor").isNull());
    }

    // A button, switch or tab by its name, whichever role the bridge gives it.
    AccessibleRef control(const QString& name, int timeoutMs = 15000) {
        static const QStringList roles{"push button", "toggle button", "check box", "page tab"};
        AccessibleRef found;
        waitUntil(
            [&] {
                found = reader->find(application(), [&](const QString& role, const QString& n) {
                    return n == name && roles.contains(role);
                });
                return !found.isNull() && reader->isShowing(found);
            },
            timeoutMs);
        return found;
    }

    // Activates `ref` one way; for Way::action, with the action `action`.
    void activate(const AccessibleRef& ref, Way way, const QString& action = {}) {
        ASSERT_FALSE(ref.isNull());
        switch (way) {
            case Way::click: {
                const QRect rect = reader->extents(ref);
                ASSERT_TRUE(rect.isValid());
                ASSERT_TRUE(run->clickOnScreen(rect.center()));
                break;
            }
            case Way::space:
            case Way::enter:
                ASSERT_TRUE(waitUntil(
                    [&] {
                        reader->grabFocus(ref);
                        return reader->isFocused(ref);
                    },
                    10000))
                    << "no focus on " << reader->name(ref).toStdString();
                ASSERT_TRUE(run->key(way == Way::space ? "space" : "Return"));
                break;
            case Way::action:
                // Asked again while the program is still busy with the last step.
                ASSERT_TRUE(waitUntil([&] { return reader->doAction(ref, action); }, 10000))
                    << action.toStdString() << " of " << reader->name(ref).toStdString()
                    << " enabled " << reader->isEnabled(ref) << " showing "
                    << reader->isShowing(ref) << " role " << reader->roleName(ref).toStdString()
                    << " among " << reader->actions(ref).join(',').toStdString();
                break;
        }
    }

    // The ways to try on `ref`: click, Space, Enter and every action it
    // offers but giving the focus.
    QList<std::pair<Way, QString>> waysFor(const AccessibleRef& ref) {
        QList<std::pair<Way, QString>> ways{{Way::click, {}}, {Way::space, {}}, {Way::enter, {}}};
        const QStringList actions = reader->actions(ref);
        EXPECT_FALSE(actions.isEmpty()) << reader->name(ref).toStdString();
        for (const QString& action : actions) {
            if (action != QLatin1String("SetFocus")) {
                ways.append({Way::action, action});
            }
        }
        return ways;
    }

    // The tab strip as a screen reader hears it: the names of the tabs on
    // show, in order, and which one is selected (-1: none, -2: more than one).
    // It is polled while the program works, so what does not belong in a
    // settled strip is listed, not failed at once: a stale entry that stays
    // makes the wait fail with it in the list.
    std::pair<QStringList, int> strip() {
        QStringList names;
        int selected = -1;
        const AccessibleRef list = reader->find(
            application(),
            [](const QString& role, const QString&) { return role == "page tab list"; });
        for (const AccessibleRef& tab : reader->children(list)) {
            if (reader->roleName(tab) != QLatin1String("page tab")) {
                names << QStringLiteral("<not a tab: %1>").arg(reader->roleName(tab));
                continue;
            }
            if (!reader->isShowing(tab)) {
                names << QStringLiteral("<hidden: %1>").arg(reader->name(tab));
                continue;
            }
            if (reader->isSelected(tab)) {
                selected = selected == -1 ? int(names.size()) : -2;
            }
            names << reader->name(tab);
        }
        return {names, selected};
    }
    bool stripIs(const QStringList& names, int selected, int timeoutMs = 10000) {
        std::pair<QStringList, int> now;
        const bool ok = waitUntil(
            [&] {
                now = strip();
                return now.first == names && now.second == selected;
            },
            timeoutMs);
        EXPECT_TRUE(ok) << "strip: " << now.first.join(" | ").toStdString() << " marked "
                        << now.second << "; wanted " << names.join(" | ").toStdString()
                        << " marked " << selected;
        return ok;
    }
    AccessibleRef tab(int index) {
        const AccessibleRef list = reader->find(
            application(),
            [](const QString& role, const QString&) { return role == "page tab list"; });
        const QList<AccessibleRef> tabs = reader->children(list);
        return index < tabs.size() ? tabs[index] : AccessibleRef{};
    }
    AccessibleRef closeButtonOf(int index) {
        return reader->find(tab(index), "push button", "Close file");
    }
};

TEST_F(ControlsRun, TheTabStripShowsExactlyTheOpenFiles) {
    startProgram();
    ASSERT_TRUE(stripIs({"New file"}, 0));

    // The steps of the report: add, close the new one, close the last.
    activate(control("Add new file"), Way::click);
    ASSERT_TRUE(stripIs({"New file", "New File (2)"}, 1));
    activate(closeButtonOf(1), Way::click);
    ASSERT_TRUE(stripIs({"New file"}, 0));

    // Adding and selecting every way a person or a screen reader can.
    activate(control("Add new file"), Way::action, "Press");
    ASSERT_TRUE(stripIs({"New file", "New File (2)"}, 1));
    activate(control("Add new file"), Way::enter);
    ASSERT_TRUE(stripIs({"New file", "New File (2)", "New File (3)"}, 2));
    activate(tab(0), Way::action, "Press");
    ASSERT_TRUE(stripIs({"New file", "New File (2)", "New File (3)"}, 0));
    activate(tab(1), Way::space);
    ASSERT_TRUE(stripIs({"New file", "New File (2)", "New File (3)"}, 1));
    activate(tab(2), Way::enter);
    ASSERT_TRUE(stripIs({"New file", "New File (2)", "New File (3)"}, 2));
    activate(tab(0), Way::click);
    ASSERT_TRUE(stripIs({"New file", "New File (2)", "New File (3)"}, 0));

    // A changed file asks first: Escape keeps it, "Discard changes" closes it.
    const AccessibleRef autoSave = control("Autosave");
    activate(autoSave, Way::action, "Toggle");
    ASSERT_TRUE(waitUntil([&] { return !reader->isChecked(autoSave); }));
    activate(tab(1), Way::click);
    ASSERT_TRUE(stripIs({"New file", "New File (2)", "New File (3)"}, 1));
    ASSERT_TRUE(clickOn("text", "Command editor"));
    ASSERT_TRUE(run->type("abc"));
    // A changed file's cross shows under the pointer.
    const auto closeChanged = [&](int index) {
        const QRect rect = reader->extents(tab(index));
        ASSERT_TRUE(rect.isValid());
        ASSERT_TRUE(run->xdo(
            {"mousemove", QString::number(rect.center().x()), QString::number(rect.center().y())}));
        AccessibleRef cross;
        ASSERT_TRUE(waitUntil([&] {
            cross = closeButtonOf(index);
            return !cross.isNull() && reader->isShowing(cross);
        }));
        activate(cross, Way::click);
    };
    closeChanged(1);
    ASSERT_FALSE(control("Discard changes").isNull()) << "no question";
    ASSERT_TRUE(run->key("Escape"));
    ASSERT_TRUE(waitUntil([&] { return control("Discard changes", 500).isNull(); }));
    ASSERT_TRUE(stripIs({"New file", "New File (2)", "New File (3)"}, 1));
    closeChanged(1);
    activate(control("Discard changes"), Way::action, "Press");
    ASSERT_TRUE(stripIs({"New file", "New File (3)"}, 0));

    activate(closeButtonOf(0), Way::enter);
    ASSERT_TRUE(stripIs({"New File (3)"}, 0));
    activate(closeButtonOf(0), Way::click);
    ASSERT_TRUE(stripIs({}, -1));
    // With none open, the strip keeps only the add button and the switch.
    EXPECT_FALSE(control("Add new file").isNull());
    EXPECT_FALSE(control("Autosave").isNull());
    EXPECT_TRUE(closeButtonOf(0).isNull());

    activate(control("Add new file"), Way::space);
    ASSERT_TRUE(stripIs({"New File"}, 0));
    activate(control("Add new file"), Way::click);
    ASSERT_TRUE(stripIs({"New File", "New File (2)"}, 1));
    activate(tab(0), Way::click);
    ASSERT_TRUE(stripIs({"New File", "New File (2)"}, 0));

    // Reopened at the next start, with the same one selected.
    closeAndWait();
    startProgram();
    EXPECT_TRUE(stripIs({"New File", "New File (2)"}, 0, 30000));
}

struct Row {
    const char* name;
    const char* renamed;  // its name once activated, or null
    // Opens what the control sits in; may be empty.
    std::function<void(ControlsRun&)> reach;
    // The effect of one activation has shown, given how many came before.
    std::function<bool(ControlsRun&, const AccessibleRef&, int before)> done;
    // Undoes a press that opened something; may be empty.
    std::function<void(ControlsRun&)> undo;
};

TEST_F(ControlsRun, EveryControlDoesTheSameForEveryWayOfActivatingIt) {
    startProgram();
    const QString capturesDir = appDir() + "captures";
    const Row rows[] = {
        {"Record",
         "Stop recording",
         {},
         [&](ControlsRun&, const AccessibleRef& ref, int before) {
             // Recording: renamed, checked and writing a file; then back.
             const bool recording = before % 2 == 0;
             const QString name = reader->name(ref);
             if (recording) {
                 return reader->isChecked(ref) && name == "Stop recording" &&
                        !QDir(capturesDir).entryList(QDir::Files).isEmpty();
             }
             return !reader->isChecked(ref) && name == "Record";
         },
         {}},
        {"Tags",
         nullptr,
         {},
         [&](ControlsRun&, const AccessibleRef& ref, int before) {
             const bool open = before % 2 == 0;
             const AccessibleRef pattern = reader->find(application(), "text", "Tag pattern");
             const bool shown = !pattern.isNull() && reader->isShowing(pattern);
             return reader->isChecked(ref) == open && shown == open;
         },
         {}},
        {"Autosave",
         nullptr,
         {},
         [&](ControlsRun&, const AccessibleRef& ref, int before) {
             const bool on = before % 2 != 0;  // on at first start
             const auto json = readJson(appDir() + "program_settings.json");
             return reader->isChecked(ref) == on && json && json->value("autoSave", !on) == on;
         },
         {}},
    };
    runRows(rows);
}

// The buttons that open an in-window dialog: each way opens it, Escape closes
// it, and the button is back in use (enabled, on show) for the next way.
TEST_F(ControlsRun, EveryDialogButtonOpensItsDialogEveryWay) {
    startProgram();
    const auto opens = [&](const QString& title) {
        return
            [this, title](ControlsRun&, const AccessibleRef&, int) { return dialogShows(title); };
    };
    const auto escape = [&](ControlsRun&) {
        ASSERT_TRUE(run->key("Escape"));
        ASSERT_TRUE(waitUntil([&] { return !dialogShows({}); }, 10000)) << "still open";
    };
    const Row rows[] = {
        {"Filter settings", nullptr, {}, opens("Filter settings"), escape},
        {"Connection settings", nullptr, {}, opens("Connection Settings"), escape},
        {"View settings", nullptr, {}, opens("View Settings"), escape},
        {"Communication settings", nullptr, {}, opens("Communication Settings"), escape},
    };
    runRows(rows);
}

// Each dialog is named by its title where a screen reader looks for it, and
// "OK" closes View Settings and Communication Settings every way, Enter too.
TEST_F(ControlsRun, DialogsAreNamedAndTheirOkClosesThemEveryWay) {
    startProgram();
    const auto named = [&](const QString& title) {
        const AccessibleRef dialog = reader->find(application(), "dialog", title);
        return !dialog.isNull() && reader->isShowing(dialog);
    };
    const std::pair<const char*, const char*> dialogs[] = {
        {"Filter settings", "Filter settings"},
        {"Connection settings", "Connection Settings"},
        {"View settings", "View Settings"},
        {"Communication settings", "Communication Settings"},
    };
    for (const auto& [opener, title] : dialogs) {
        SCOPED_TRACE(title);
        activate(control(opener), Way::action, "Press");
        EXPECT_TRUE(waitUntil([&] { return named(title); }, 10000));
        ASSERT_TRUE(run->key("Escape"));
        ASSERT_TRUE(waitUntil([&] { return !dialogShows({}); }, 10000)) << "still open";
    }
    const auto openedBy = [&](const char* opener, const char* title) {
        return [this, opener, title](ControlsRun&) {
            if (!dialogShows(title)) {
                activate(control(opener), Way::action, "Press");
                ASSERT_TRUE(waitUntil([&] { return dialogShows(title); }, 10000));
            }
        };
    };
    const auto closed = [&](ControlsRun&, const AccessibleRef&, int) { return !dialogShows({}); };
    const Row rows[] = {
        {"OK", nullptr, openedBy("View settings", "View Settings"), closed, {}},
        {"OK", nullptr, openedBy("Communication settings", "Communication Settings"), closed, {}},
    };
    runRows(rows);
}

void ControlsRun::runRows(std::span<const Row> rows) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.reach) {
            row.reach(*this);
        }
        // By either name: a control renamed by its state is found in both.
        const auto find = [&](int timeoutMs) {
            AccessibleRef found;
            waitUntil(
                [&] {
                    found = control(row.name, 100);
                    if (found.isNull() && row.renamed) {
                        found = control(row.renamed, 100);
                    }
                    // Back in use once a dialog it opened has gone.
                    return !found.isNull() && reader->isEnabled(found);
                },
                timeoutMs);
            return found;
        };
        AccessibleRef ref = find(15000);
        ASSERT_FALSE(ref.isNull()) << "no control " << row.name;
        int done = 0;
        for (const auto& [way, action] : waysFor(ref)) {
            SCOPED_TRACE(std::string(wayName(way)) + " " + action.toStdString());
            if (row.reach) {
                row.reach(*this);
            }
            ref = find(15000);
            ASSERT_TRUE(reader->isEnabled(ref)) << "not back in use after the last way";
            activate(ref, way, action);
            EXPECT_TRUE(waitUntil([&] { return row.done(*this, find(500), done); }, 10000));
            ++done;
            if (row.undo && !row.reach) {
                row.undo(*this);
            }
        }
        if (row.undo && row.reach) {
            row.undo(*this);
        }
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace quillon
