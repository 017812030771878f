#pragma once

#include "core/app_directory.h"
#include "pages/response_pane/response_filter.h"
#include "pages/response_pane/response_line_view.h"
#include "pages/response_pane/response_window.h"
#include "provider/comm_settings_notifier.h"
#include "provider/response_data_notifier.h"
#include "provider/view_settings_notifier.h"
#include "support/ui_fixture.h"

#include <QColor>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillon::test {

// The filter field above the response window, in a shown frame, as the main
// page places them, over the real holders.
class ResponseSideTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = ui.registry->read(responseDataProvider);
        view = ui.registry->read(viewSettingProvider);
        comm = ui.registry->read(commSettingProvider);
        view->tsFormat(TimestampFormat::none);
    }

    void show(QSize size = QSize(800, 600)) {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        filter = new ResponseFilter(*ui.registry);
        window = new ResponseWindow(*ui.registry);
        column->addWidget(filter);
        column->addWidget(window, 1);
        ui.frame = std::make_unique<OrvantaApp>(
            *ui.registry, QStringLiteral("Quillon 2"), page,
            QList<QLocale>{QLocale(QLocale::English, QLocale::UnitedStates)},
            getApplicationDirectory(*ui.platform.documents, QStringLiteral("logs")));
        ui.frame->resize(size);
        ui.showFrame();
    }

    ResponseLineView* lines() const { return window->lineView(); }

    // Received through the real receive path, carriage returns ending lines.
    void receive(const QByteArray& bytes) { data->handleData(bytes); }
    void receiveNumbered(int from, int to, const char* prefix = "line ") {
        QByteArray chunk;
        for (int i = from; i <= to; ++i) {
            chunk += prefix + QByteArray::number(i) + '\r';
        }
        receive(chunk);
    }

    QString textOf(quint32 line) const {
        return QString::fromLatin1(data->fullCollection().bytesAt(line));
    }

    // Waits until the view has caught up with the data and the filter.
    bool settled(qsizetype shown, int timeoutMs = 5000) {
        return waitUntil(
            [&] {
                return data->passingIndex(view->settings().showCommands).isIndexComplete() &&
                       !lines()->isRefreshPending() && lines()->shownCount() == shown;
            },
            timeoutMs);
    }

    // A point inside the viewport on character `column` of visual line `row`.
    QPoint cell(int row, int column) const {
        return QPoint(int(6 + (column + 0.3) * lines()->charWidth()),
                      4 + row * lines()->lineHeight() + lines()->lineHeight() / 2);
    }

    UiFixture ui;
    ResponseDataNotifier* data = nullptr;
    ViewSettingsNotifier* view = nullptr;
    CommSettingsNotifier* comm = nullptr;
    ResponseFilter* filter = nullptr;
    ResponseWindow* window = nullptr;
};

// Pixels of exactly `colour` in a painted image.
inline int pixelsOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
        }
    }
    return count;
}

}  // namespace quillon::test
