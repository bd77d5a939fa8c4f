// Date text of job headers and archives.
#include "datetime.hpp"

#include <ctime>

namespace quorb {

std::string dateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%a %b %d %H:%M:%S %Y", &local);
    return buffer;
}

}  // namespace quorb
