#pragma once
// Command-line options of ldx-standin and the ldxconfig.ini it can write for
// the program.

#include <string>

struct CStandinOptions {
    std::string listenHost = "127.0.0.1";
    int httpPort = 0;                      // 0: any free port
    std::string dbPath = "./standin-data/standin.db";
    std::string dataDir = LDX_STANDIN_DATA_DIR;
    std::string accountsFile;              // "" = demo_accounts.json beside the data folder
    int sntpPort = 0;                      // 0: any free port
    std::string writeConfig;               // "" = do not write
    std::string acceptedVersions = "1.0.0.7,1.0.0.8";
    // The status the common-settings reply carries; tests make it refuse.
    std::string settingsStatus = "1";
    // Demo settings shared with the program's ldxconfig.ini; a real deployment
    // gives its own on the command line.
    std::string transportKey = "Ldx17048";
    std::string passwordKey = "LdxPwdKey1704080";
    std::size_t maxPictureBytes = 4 * 1024 * 1024;
    // Tests only: reads a screenshot upload's body at this many bytes a
    // second, so the program's upload progress can be watched; 0 reads at once.
    std::size_t slowUploadRate = 0;
    // Tests only: a publish is stored at once and answered this many
    // milliseconds later, so a program can end while its publish is on the
    // wire; 0 answers at once.
    int slowPublishMs = 0;
    // Tests only: the account sign-in and the role-attribute service answer
    // this many milliseconds late, so the program's waiting can be watched.
    int slowSignInMs = 0;
    int slowRoleMs = 0;
    // Tests only: the common-settings reply (the program's start-up check)
    // comes this many milliseconds late; 0 answers at once.
    int slowSettingsMs = 0;
    // Tests only: the time server takes every query and answers none, as
    // behind a firewall that drops packets; /sntp-queries counts them.
    bool silentSntp = false;
    // Every request received (method, target, headers, body) appended to this
    // file, for comparing what two builds of the program send; "" = none.
    std::string requestLog;

    std::string AccountsFile() const;
};

// Parses argv; false with a message in *error (or "help" for --help).
bool ParseStandinOptions(int argc, char** argv, CStandinOptions& options, std::string* error);
const char* StandinUsage();

// Writes ldxconfig.ini for the program: [ldx] addresses, [keys], [endpoints],
// all pointing at the stand-in at httpBase ("http://host:port") and sntpPort.
bool WriteProgramConfig(const std::string& path, const CStandinOptions& options, const std::string& httpBase,
                        int sntpPort, std::string* error);
