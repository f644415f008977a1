#pragma once
// Redirect tickets: what a front-door node gives a player it sends to another node. The ticket
// names the room, the player's user id, the node that must accept it and the place held there,
// lasts a few seconds, and is signed (HMAC-SHA256) with a secret every node of the service shares,
// so a node admits a redirected player without asking anyone and nobody can forge a place.
#include <cstdint>
#include <optional>
#include <string>

namespace ct::rooms {

struct Ticket {
    enum class Kind : std::uint8_t { Join = 0, Create = 1 };
    Kind kind = Kind::Join;
    std::uint8_t op = 0;           // the operation that led here (a refusal is reported as its failure)
    std::string id;                // random; a ticket is accepted once
    std::string room;
    std::string userId;
    std::string node;              // the node that must accept it
    std::string appVersion;        // the player's (rooms of other versions are not its to enter)
    std::string reservation;       // the place held in the directory
    std::string options;           // a pending room's creation, encoded (empty for a live room)
    std::string rejoinToken;       // the player's token of a place it keeps in the room (rejoins)
    std::uint64_t expiresAtMs = 0; // wall clock, ms since the epoch
};

class TicketSigner {
public:
    explicit TicketSigner(std::string secret) : secret_(std::move(secret)) {}
    std::string sign(const Ticket& t) const;
    // The ticket when the signature holds and it has not expired at `nowMs`; otherwise nullopt
    // with `why` (never the secret or the signature).
    std::optional<Ticket> verify(const std::string& token, std::uint64_t nowMs, std::string& why) const;

private:
    std::string secret_;
};

// Reads a secret from a file (surrounding whitespace dropped; at least `minBytes`). `what` names
// it in the error, which never holds the file's content.
bool loadSecretFile(const std::string& path, const std::string& what, std::size_t minBytes, std::string& secret,
                    std::string& error);
// Reads the shared ticket secret from a file (at least 16 bytes).
bool loadTicketSecret(const std::string& path, std::string& secret, std::string& error);
// Milliseconds since the epoch (what tickets expire on; nodes keep their clocks in step).
std::uint64_t wallClockMs();
// A random id from the system's random source, as hex.
std::string randomId(const char* prefix, std::size_t bytes = 12);

}  // namespace ct::rooms
