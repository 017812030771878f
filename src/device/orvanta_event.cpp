/*
 * Gives each link event a fixed text form.
 */
#include "device/orvanta_event.h"

namespace quillon {

QString toString(OrvantaEvent event) {
    switch (event) {
        case OrvantaEvent::connectEvent:
            return QStringLiteral("OrvantaEvent.connectEvent");
        case OrvantaEvent::disconnectEvent:
            return QStringLiteral("OrvantaEvent.disconnectEvent");
        case OrvantaEvent::finishedEvent:
            return QStringLiteral("OrvantaEvent.finishedEvent");
    }
    // Reached for a value outside the enumeration, such as one cast from an integer.
    return QStringLiteral("OrvantaEvent.unknown");
}

}  // namespace quillon
