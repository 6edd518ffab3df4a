// The time stamps of AWS Signature Version 4 (the hashes, hex, percent and time texts it also
// uses live in core/text/).
#pragma once

#include <chrono>
#include <string>

namespace calderix::aws {

// 20240102T030405Z and 20240102
std::string amz_date(std::chrono::system_clock::time_point t);
std::string amz_day(std::chrono::system_clock::time_point t);

}  // namespace calderix::aws
