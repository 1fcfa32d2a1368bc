// The JSON object that reports one image (--json), on one line, without the
// line end.
#pragma once

#include <string>

#include "program/image_report.h"

std::string ReportJson(const ImageReport& report);
