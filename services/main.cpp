// ldx-standin: the local stand-ins of every outside service of the seller
// assistant. Parses the options, serves until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <iostream>

#include "options.h"
#include "standin_server.h"

int main(int argc, char** argv) {
    CStandinOptions options;
    std::string error;
    if (!ParseStandinOptions(argc, argv, options, &error)) {
        if (error == "help") {
            std::cout << StandinUsage();
            return 0;
        }
        std::cerr << "ldx-standin: " << error << "\n" << StandinUsage();
        return 2;
    }

    // Block the stop signals before any thread starts, so that only the wait
    // below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    CStandinServer server(options);
    if (!server.Start(&error)) {
        std::cerr << "ldx-standin: " << error << "\n";
        return 1;
    }
    std::cout << server.AddressLine() << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    server.Stop();
    return 0;
}
