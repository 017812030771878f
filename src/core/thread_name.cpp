#include "core/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace quillon {

void nameThisThread(const char* name) {
    // Longer names are refused outright, so they are cut to fit.
    const std::string shortName(name, std::min<std::size_t>(std::strlen(name), 15));
    pthread_setname_np(pthread_self(), shortName.c_str());
}

}  // namespace quillon
