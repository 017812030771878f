#pragma once

#include <QString>

namespace quillon {

// What happened to a device's link; never stored.
enum class OrvantaEvent { connectEvent, disconnectEvent, finishedEvent };

// "OrvantaEvent.connectEvent" and so on.
QString toString(OrvantaEvent event);

}  // namespace quillon
