// The date and time of day as printed in job headers and archives: "Www Mmm dd hh:mm:ss yyyy".
#pragma once

#include <string>

namespace quorb {

std::string dateText();

}  // namespace quorb
