#pragma once

#include <QAbstractButton>

namespace quillon {

class Registry;

// The theme switch: a sun while the light theme is in force, a moon while the
// dark one is; pressing it sets the other theme explicitly, after which the
// program no longer follows the system until the next start.
class ThemeSelector : public QAbstractButton {
    Q_OBJECT
public:
    enum class Picture { sun, moon };

    ThemeSelector(Registry& registry, QWidget* parent = nullptr);

    Picture picture() const { return _picture; }
    QSize sizeHint() const override { return QSize(40, 40); }

    // Works out the theme in force again and redraws.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void toggle();

    Registry& _registry;
    Picture _picture = Picture::sun;
};

}  // namespace quillon
