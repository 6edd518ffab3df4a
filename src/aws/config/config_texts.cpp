/*
 * Holds the wording of the notes and warnings about the AWS configuration files, the environment
 * keys and the CA bundle, so that parsing code carries no prose. The functions format their
 * arguments and keep no state; they check nothing, so the caller decides when a sentence applies.
 */
#include "aws/config/config_texts.hpp"

#include <fmt/format.h>

namespace calderix::aws::config_texts {

std::string file_too_large(std::string_view file, std::size_t max_bytes) {
  // The shift turns bytes into whole MiB, dropping any remainder: the default bound of 4194304
  // bytes prints as 4.
  return fmt::format("The AWS file {} is larger than {} MiB and was not read.", file, max_bytes >> 20);
}

std::string file_unreadable(std::string_view file, std::string_view reason) {
  return fmt::format("The AWS file {} could not be read: {}.", file, reason);
}

// This and the two header sentences share the signature (file, line), which lets parse_ini hand
// any of them to NoteList::add as a function pointer; the text itself names the line first.
std::string line_not_utf8(std::string_view file, std::size_t line) {
  return fmt::format("Line {} of {} is not UTF-8 text and was skipped.", line, file);
}

std::string header_unclosed(std::string_view file, std::size_t line) {
  return fmt::format("Line {} of {} opens a section header without closing it with \"]\"; that section was skipped.",
                     line, file);
}

std::string header_trailing_text(std::string_view file, std::size_t line) {
  return fmt::format("Line {} of {} has text after the \"]\" of its section header; that section was skipped.", line,
                     file);
}

std::string more_problems(std::string_view file, std::size_t more) {
  return fmt::format("There are {} more such lines in {}.", more, file);
}

std::string default_profile_missing(std::string_view variable, std::string_view profile) {
  return fmt::format("{} names the profile \"{}\", which the AWS files do not declare.", variable, profile);
}

// A const array at namespace scope would be local to this file; the extern declaration in the
// included header is what gives both arrays external linkage.
const char kEnvironmentKeysAsDefault[] =
    "The profile \"default\" signs with the keys in AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, as the aws CLI does "
    "without --profile.";
const char kEnvironmentKeysNotUsed[] =
    "AWS_ACCESS_KEY_ID is set, but Calderix does not use it: every profile, \"default\" included, signs with its own "
    "settings (the aws CLI without --profile would sign with the variable's keys). To use those keys, put them in a "
    "profile of their own.";

std::string ca_bundle_unreadable(std::string_view setting, std::string_view file, std::string_view reason) {
  return fmt::format("The CA bundle {} ({}) could not be read: {}.", file, setting, reason);
}

std::string ca_bundle_without_pem(std::string_view setting, std::string_view file) {
  // The placeholders are filled by position, so file and setting are passed twice: once for the
  // statement, once for the command and the advice.
  return fmt::format(
      "The CA bundle {} ({}) holds no PEM certificate (\"-----BEGIN CERTIFICATE-----\"). If it is a DER file, convert "
      "it with `openssl x509 -inform der -in {} -out ca.pem` and point {} at ca.pem.",
      file, setting, file, setting);
}

}  // namespace calderix::aws::config_texts
