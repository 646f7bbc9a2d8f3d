#pragma once

#include <locale.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "foundation/platform/decimal_separator.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace Util::locale_testing {

// Runs `load`, which looks up locales along LOCPATH. The C library keeps the
// search path it builds from LOCPATH and never frees it; that leak is not ours
// to report.
template <typename Load>
auto WithLocalePath(Load&& load) {
#if defined(__SANITIZE_ADDRESS__)
  const __lsan::ScopedDisabler ignoreLibraryLeak;
#endif
  return load();
}

// Sets an environment variable (or removes it when `value` is empty) and puts
// back what it was.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value.empty() ? std::nullopt : std::optional<std::string>(value));
  }
  ~ScopedEnvironment() { Set(old_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> old_;
};

// A German locale, whose decimal separator is ',', compiled into a folder of
// its own so that tests need no locale installed on the machine. Available()
// is false where the locale sources or localedef are missing.
class CommaLocale {
 public:
  static constexpr const char* kName = "de_DE.ISO-8859-1";

  CommaLocale() {
    std::error_code error;
    const auto base = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::string pattern = (base / "oskel-locale-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    const std::string command =
        "localedef -i de_DE -f ISO-8859-1 '" + folder_ + "/" + kName + "' >/dev/null 2>&1";
    static_cast<void>(std::system(command.c_str()));
    const ScopedEnvironment path("LOCPATH", folder_);
    const locale_t probe = WithLocalePath(
        [] { return newlocale(LC_NUMERIC_MASK, kName, static_cast<locale_t>(nullptr)); });
    if (probe != static_cast<locale_t>(nullptr)) {
      available_ = true;
      freelocale(probe);
    }
  }
  ~CommaLocale() {
    std::error_code error;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  bool Available() const { return available_; }
  // The folder to name in LOCPATH.
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  bool available_ = false;
};

// Makes `localeName` the user's locale (through LC_ALL, with LOCPATH naming
// `folder` when it is not empty) and caches its decimal separator; restores the
// environment and caches the separator again when it goes.
class ScopedUserLocale {
 public:
  ScopedUserLocale(const std::string& localeName, const std::string& folder) {
    path_.emplace("LOCPATH", folder);
    all_.emplace("LC_ALL", localeName);
    WithLocalePath([] {
      CacheDecimalSeparator();
      return 0;
    });
  }
  ~ScopedUserLocale() {
    all_.reset();
    path_.reset();
    CacheDecimalSeparator();
  }
  ScopedUserLocale(const ScopedUserLocale&) = delete;
  ScopedUserLocale& operator=(const ScopedUserLocale&) = delete;

 private:
  std::optional<ScopedEnvironment> path_;
  std::optional<ScopedEnvironment> all_;
};

// Puts the calling thread under the numeric conventions of `localeName` (as
// found in `folder`) for the life of the object, leaving the process's locale
// and every other thread alone. Valid() is false when the locale cannot load.
class ScopedThreadLocale {
 public:
  ScopedThreadLocale(const char* localeName, const std::string& folder) {
    const ScopedEnvironment path("LOCPATH", folder);
    locale_ = WithLocalePath([localeName] {
      return newlocale(LC_NUMERIC_MASK, localeName, static_cast<locale_t>(nullptr));
    });
    if (Valid()) previous_ = uselocale(locale_);
  }
  ~ScopedThreadLocale() {
    if (!Valid()) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  ScopedThreadLocale(const ScopedThreadLocale&) = delete;
  ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;

  bool Valid() const { return locale_ != static_cast<locale_t>(nullptr); }

 private:
  locale_t locale_ = static_cast<locale_t>(nullptr);
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace Util::locale_testing
