#pragma once
// What the marketplace answered to an account sign-in: a plain record the
// session hands to the login window.

#include <string>

struct SignInReply {
    enum class Kind {
        NotEnciphered,  // the cipher yielded nothing: nothing was sent
        NotSent,        // the transfer failed or its status was not 200
        Answered,       // status and message as the reply reader gives them
    } kind = Kind::NotSent;
    int status = -1;
    std::string message;  // code page 936
};
