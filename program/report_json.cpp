/*
 * Builds the object by appending to one string in a fixed order of keys, so each piece after the
 * first brings its own leading comma. Text goes through JsonString, while numbers, hex digits and
 * literals hold nothing to escape and go in bare. An empty error text, reason or loop device gives
 * null and keeps its key; dry_run alone is left out when it does not apply.
 */
#include "program/report_json.h"

#include "program/report_words.h"

std::string ReportJson(const ImageReport& report) {
  std::string json = "{\"path\":";
  JsonString(json, report.path);
  // A path that is no UTF-8 lost bytes to U+FFFD in "path": its bytes, so
  // that a script can reach the very file.
  json += ",\"path_bytes\":";
  json += WellFormedUtf8(report.path) ? "null" : "\"" + HexBytes(report.path) + "\"";
  json += ",\"operation\":";
  JsonString(json, OperationName(report.operation));
  json += ",\"outcome\":";
  JsonString(json, OutcomeName(report.outcome));
  json += ",\"ok\":";
  json += report.ok ? "true" : "false";
  const auto count = [&](const char* name, std::uint32_t value) {
    json += ",\"";
    json += name;
    json += "\":";
    // Null rather than 0, so that a script cannot take counts that were never read for those of an
    // empty disk.
    json += report.countsKnown ? std::to_string(value) : "null";
  };
  count("total_units", report.totalUnits);
  count("used_units", report.usedUnits);
  count("fill_units", report.fillUnits);
  count("free_units", report.freeUnits);
  json += ",\"error_code\":" + std::to_string(report.errorCode);
  json += ",\"error_text\":";
  if (report.errorText.empty())
    json += "null";
  else
    JsonString(json, report.errorText);
  json += ",\"reason\":";
  if (report.reason.empty())
    json += "null";
  else
    JsonString(json, report.reason);
  json += ",\"loop_device\":";
  if (report.loopDevice.empty())
    json += "null";
  else
    JsonString(json, report.loopDevice);
  json += ",\"message\":";
  JsonString(json, report.message);
  if (report.dryRun) json += ",\"dry_run\":true";
  json += '}';
  return json;
}
