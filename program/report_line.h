// The line of text that reports one image: "PATH: message", without the
// line end.
#pragma once

#include <string>

#include "program/image_report.h"

std::string ReportLine(const ImageReport& report);
