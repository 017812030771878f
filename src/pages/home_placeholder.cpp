/*
 * Gives an otherwise bare widget the object name "homePage".
 */
#include "pages/home_placeholder.h"

namespace quillon {

HomePlaceholder::HomePlaceholder(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homePage"));
}

}  // namespace quillon
