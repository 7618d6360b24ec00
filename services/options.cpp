/*
 * Turns the command line into a CStandinOptions and writes the settings file that points the
 * program at the running server. Parsing goes left to right over fields that already hold their
 * defaults, so an absent option changes nothing and the last of a repeated option wins; the first
 * bad argument ends it with one message. WriteProgramConfig takes the base address and the SNTP
 * port as separate arguments, because a port of 0 in the options only asks for a free one and is
 * not the number a client can use.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// Five digits at most keep atoi far from overflow, so "99999" converts cleanly and fails the range
// test. The number is stored in port before that test, so a caller must drop the value when this
// returns false.
bool ParsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    port = std::atoi(text.c_str());
    return port <= 65535;
}

// A whole decimal number from 1 to most, with nothing around it.
bool ParseCount(const std::string& text, unsigned long long most, unsigned long long& count) {
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge number;
    // asking for a digit first rules out both.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    count = std::strtoull(text.c_str(), &end, 10);
    // "12x" stops at the x and is refused. A number too large for the type comes back as the
    // largest value, which is above the limits passed in here.
    return *end == '\0' && count >= 1 && count <= most;
}

// Starts at 0x21, so a blank is refused as well as control characters. The unsigned type makes
// bytes from 0x80 compare as large numbers instead of negative ones.
bool IsPrintableAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

}  // namespace

std::string CStandinOptions::AccountsFile() const {
    if (!accountsFile.empty()) return accountsFile;
    return dataDir + "/../demo_accounts.json";
}

const char* StandinUsage() {
    return "usage: ldx-standin [--listen ADDR:PORT] [--db FILE] [--data DIR] [--accounts FILE]\n"
           "                   [--sntp-port N] [--write-config FILE] [--accepted-versions TEXT]\n"
           "                   [--settings-status TEXT] [--slow-upload BYTES_PER_SECOND]\n"
           "                   [--slow-publish MILLISECONDS] [--slow-settings MILLISECONDS]\n"
           "                   [--slow-sign-in MILLISECONDS] [--slow-role MILLISECONDS]\n"
           "                   [--silent-sntp] [--request-log FILE]\n"
           "                   [--transport-key K8] [--password-key K16]\n";
}

// Fields set before a bad argument keep their new values, so the options are only meaningful when
// this returns true.
bool ParseStandinOptions(int argc, char** argv, CStandinOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--help" || name == "-h") return fail("help");
        // Has to come before the value is fetched: this switch takes none and would otherwise
        // swallow the next argument.
        if (name == "--silent-sntp") {
            options.silentSntp = true;
            continue;
        }
        std::string value;
        // Both "--db=x" and "--db x" work. The split is at the first "=", so
        // "--settings-status=a=b" gives the value "a=b".
        std::size_t eq = name.find('=');
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        } else {
            if (i + 1 >= argc) return fail("missing value for " + name);
            // The next argument is taken whatever it looks like, and moving i keeps the loop from
            // reading it again as an option.
            value = argv[++i];
        }
        if (name == "--listen") {
            std::size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0 || !ParsePort(value.substr(colon + 1), options.httpPort))
                return fail("--listen wants ADDR:PORT, got \"" + value + "\"");
            options.listenHost = value.substr(0, colon);
        } else if (name == "--db") {
            if (value.empty()) return fail("--db wants a file name");
            options.dbPath = value;
        } else if (name == "--data") {
            options.dataDir = value;
        } else if (name == "--accounts") {
            options.accountsFile = value;
        } else if (name == "--sntp-port") {
            if (!ParsePort(value, options.sntpPort)) return fail("--sntp-port wants 0..65535");
        } else if (name == "--write-config") {
            options.writeConfig = value;
        } else if (name == "--accepted-versions") {
            options.acceptedVersions = value;
        } else if (name == "--settings-status") {
            options.settingsStatus = value;
        } else if (name == "--slow-upload") {
            unsigned long long rate = 0;
            if (!ParseCount(value, 1ull << 30, rate))
                return fail("--slow-upload wants a rate in bytes a second, 1 to 1073741824");
            options.slowUploadRate = static_cast<std::size_t>(rate);
        } else if (name == "--slow-publish") {
            unsigned long long delay = 0;
            if (!ParseCount(value, 600000, delay))
                return fail("--slow-publish wants a delay in milliseconds, 1 to 600000");
            options.slowPublishMs = static_cast<int>(delay);
        } else if (name == "--slow-sign-in" || name == "--slow-role") {
            unsigned long long delay = 0;
            if (!ParseCount(value, 600000, delay)) return fail(name + " wants a delay in milliseconds, 1 to 600000");
            (name == "--slow-role" ? options.slowRoleMs : options.slowSignInMs) = static_cast<int>(delay);
        } else if (name == "--slow-settings") {
            unsigned long long delay = 0;
            if (!ParseCount(value, 600000, delay))
                return fail("--slow-settings wants a delay in milliseconds, 1 to 600000");
            options.slowSettingsMs = static_cast<int>(delay);
        } else if (name == "--request-log") {
            if (value.empty()) return fail("--request-log wants a file name");
            options.requestLog = value;
        } else if (name == "--transport-key") {
            if (value.size() != 8 || !IsPrintableAscii(value))
                return fail("--transport-key wants 8 printable ASCII characters");
            options.transportKey = value;
        } else if (name == "--password-key") {
            if (value.size() != 16 || !IsPrintableAscii(value))
                return fail("--password-key wants 16 printable ASCII characters");
            options.passwordKey = value;
        } else {
            return fail("unknown option " + name);
        }
    }
    return true;
}

bool WriteProgramConfig(const std::string& path, const CStandinOptions& options, const std::string& httpBase,
                        int sntpPort, std::string* error) {
    const std::string host = options.listenHost == "0.0.0.0" ? "127.0.0.1" : options.listenHost;
    std::ostringstream out;
    out << "[ldx]\n"
        << "upload=" << httpBase << "/business/Qorvel?\n"
        << "publish=" << httpBase << "/business/Qorvel?\n"
        << "login=" << httpBase << "/login/zsLogin\n"
        << "register=" << httpBase << "/login/register.html\n"
        << "\n[keys]\n"
        << "transport=" << options.transportKey << "\n"
        << "password=" << options.passwordKey << "\n"
        << "\n[endpoints]\n"
        << "site=" << httpBase << "\n"
        << "site_secure=" << httpBase << "\n"
        << "qq_login=" << httpBase << "\n"
        << "qq_callback=" << httpBase << "/zk/ptLoginCallBack.html\n"
        << "role_attr=" << httpBase << "\n"
        << "hero_skin=" << httpBase << "\n"
        << "game_site=" << httpBase << "\n"
        << "catalogue=" << httpBase << "\n"
        << "lol_site=" << httpBase << "\n"
        << "sntp_host=" << host << "\n"
        << "sntp_servers=" << host << "," << host << "," << host << "," << host << "\n"
        << "sntp_port=" << sntpPort << "\n";
    const std::string text = out.str();
    // The file holds the keys: readable by its owner only, also when it was
    // there before with a wider mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0;
    // write may take only part of the text, so the loop goes on from the bytes already written. A
    // result of 0 counts as failure, which keeps the loop from spinning.
    for (std::size_t written = 0; ok && written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        ok = n > 0;
        if (ok) written += static_cast<std::size_t>(n);
    }
    // The descriptor is closed after a failed write too, and an error from close fails the call
    // because some file systems report a lost write only there.
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok && error) *error = "cannot write " + path;
    return ok;
}
