#pragma once
// How far the sending of a request body has come: bytes handed to the network
// so far, and the body's whole size. Called on the thread making the request,
// while the client is held: it must be quick, must not throw and must not use
// the client. Calls only move forward (done never shrinks, total is the same
// in every call), and a request that succeeds ends with a call whose done
// equals total.

#include <cstdint>
#include <functional>

using TransferProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;
