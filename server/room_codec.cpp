/*
 * Turns a whole room into one JSON text and back, so that a race can be picked up from its stored
 * state. encode_room nests a seat object per player, each holding its game, plus the bot's plan;
 * decode_room walks the same tree through the matching readers. The readers throw on a missing
 * key, a wrong type or a value outside its set, and decode_room turns each json exception into an
 * empty result, so a caller gets a complete room or none. Writers and readers share nothing but
 * the key names, which must agree.
 */
#include "server/room_codec.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// A board as one flat list r, c, colour, r, c, colour...: its order decides the rules'
// tie-breaks, so it is kept as it is.
json cells(const GridBoard& board) {
    // Made an array explicitly: a default json is null, so an empty board would be stored as null
    // and refused by board_of.
    json out = json::array();
    for (const GridCell& cell : board) {
        out.push_back(cell.r);
        out.push_back(cell.c);
        out.push_back(cell.color);
    }
    return out;
}

// Reads back what cells wrote, in the same order. Six numbers give two cells, an empty list gives
// an empty board, and seven numbers throw. The array test matters by itself, since null has size 0
// and would pass the division test.
GridBoard board_of(const json& flat) {
    if (!flat.is_array() || flat.size() % 3 != 0) throw json::other_error::create(501, "bad board", nullptr);
    GridBoard board;
    board.reserve(flat.size() / 3);
    for (size_t i = 0; i < flat.size(); i += 3) {
        board.push_back({flat[i].get<int32_t>(), flat[i + 1].get<int32_t>(), flat[i + 2].get<int32_t>()});
    }
    return board;
}

// Returns the view held in ARENA_SHAPES, not one of the argument: game_of passes a temporary
// string that is gone once its statement ends.
std::string_view shape_named(const std::string& name) {
    for (std::string_view shape : VantuRace::ARENA_SHAPES) {
        if (shape == name) return shape;
    }
    throw json::other_error::create(501, "unknown arena shape", nullptr);
}

// Enums are stored as their numbers, so renumbering RaceStatus changes what rooms already stored
// mean.
json game_json(const RacerState& g) {
    return {{"board", cells(g.board)},
            {"score", g.score},
            {"shots", g.shots},
            {"misses", g.misses},
            {"combo", g.combo},
            {"initial", g.initial},
            {"status", static_cast<int>(g.status)},
            {"colors", g.colors},
            {"incoming", g.incoming},
            {"sent", g.garbage_sent},
            {"landed", g.landed},
            {"lastLanding", cells(g.last_landing)},
            {"rng", g.rng.state()},
            {"shape", std::string(g.shape)},
            {"current", g.current},
            {"next", g.next}};
}

// Every key is required. A field added here and in game_json makes values stored without it
// unreadable, unless it is read with a default.
RacerState game_of(const json& j) {
    RacerState g;
    g.board = board_of(j.at("board"));
    g.score = j.at("score").get<int>();
    g.shots = j.at("shots").get<int>();
    g.misses = j.at("misses").get<int>();
    g.combo = j.at("combo").get<int>();
    g.initial = j.at("initial").get<int>();
    // Checked as an int before the cast, so no RacerState carries a status beyond
    // RaceStatus::lost.
    const int status = j.at("status").get<int>();
    if (status < 0 || status > static_cast<int>(RaceStatus::lost)) {
        throw json::other_error::create(501, "bad board status", nullptr);
    }
    g.status = static_cast<RaceStatus>(status);
    g.colors = j.at("colors").get<int>();
    g.incoming = j.at("incoming").get<int>();
    g.garbage_sent = j.at("sent").get<int>();
    g.landed = j.at("landed").get<int>();
    g.last_landing = board_of(j.at("lastLanding"));
    // Rebuilt from the saved generator state rather than a fresh seed, so the stored room keeps
    // its place in the random sequence.
    g.rng = VantuRng(j.at("rng").get<int64_t>());
    g.shape = shape_named(j.at("shape").get<std::string>());
    g.current = j.at("current").get<int>();
    g.next = j.at("next").get<int>();
    return g;
}

// The game is written whether or not the seat is taken, so an empty seat's board, status and shape
// must pass game_of's checks too.
json seat_json(const Seat& s) {
    return {{"taken", s.taken},       {"bot", s.bot},          {"connected", s.connected},
            {"ready", s.ready},       {"name", s.name},        {"token", s.token},
            {"address", s.address},   {"wins", s.wins},        {"aim", s.aim},
            {"game", game_json(s.game)}, {"shotN", s.shot_n},  {"shotAngle", s.shot_angle},
            {"shotColor", s.shot_color}, {"garbageDue", s.garbage_due}, {"lastSeen", s.last_seen},
            {"revision", s.revision}};
}

Seat seat_of(const json& j) {
    Seat s;
    s.taken = j.at("taken").get<bool>();
    s.bot = j.at("bot").get<bool>();
    s.connected = j.at("connected").get<bool>();
    s.ready = j.at("ready").get<bool>();
    s.name = j.at("name").get<std::string>();
    s.token = j.at("token").get<std::string>();
    s.address = j.at("address").get<std::string>();
    s.wins = j.at("wins").get<int>();
    s.aim = j.at("aim").get<double>();
    s.game = game_of(j.at("game"));
    s.shot_n = j.at("shotN").get<int>();
    s.shot_angle = j.at("shotAngle").get<double>();
    s.shot_color = j.at("shotColor").get<int>();
    s.garbage_due = j.at("garbageDue").get<int64_t>();
    s.last_seen = j.at("lastSeen").get<int64_t>();
    s.revision = j.at("revision").get<uint32_t>();
    return s;
}

// The plan's angle and swap are lifted to the same level as the other keys; mind_of puts them back
// into m.plan.
json mind_json(const BotMind& m) {
    return {{"nextShotAt", m.next_shot_at}, {"planAt", m.plan_at},         {"planned", m.planned},
            {"angle", m.plan.angle},        {"swap", m.plan.swap},         {"plannedLanded", m.planned_landed},
            {"aimTarget", m.aim_target},    {"aimAt", m.aim_at}};
}

BotMind mind_of(const json& j) {
    BotMind m;
    m.next_shot_at = j.at("nextShotAt").get<int64_t>();
    m.plan_at = j.at("planAt").get<int64_t>();
    m.planned = j.at("planned").get<bool>();
    m.plan.angle = j.at("angle").get<double>();
    m.plan.swap = j.at("swap").get<bool>();
    m.planned_landed = j.at("plannedLanded").get<int>();
    m.aim_target = j.at("aimTarget").get<double>();
    m.aim_at = j.at("aimAt").get<int64_t>();
    return m;
}

// Accepts 0 up to and including last, so last must be the highest enumerator. One added after it
// is refused until the calls in decode_room name it.
template <class Enum>
Enum enum_of(const json& j, Enum last) {
    const int value = j.get<int>();
    if (value < 0 || value > static_cast<int>(last)) throw json::other_error::create(501, "bad enum", nullptr);
    return static_cast<Enum>(value);
}

}  // namespace

// Strings must be valid UTF-8, or dump() throws. Doubles must be finite: dump() writes NaN and
// infinity as null, which the readers' get<double>() refuses.
std::string encode_room(const Room& room) {
    const json j = {{"code", room.code},
                    {"kind", static_cast<int>(room.kind)},
                    {"botSteppedIn", room.bot_stepped_in},
                    {"status", static_cast<int>(room.status)},
                    {"round", room.round},
                    {"openedAt", room.opened_at},
                    {"startedAt", room.started_at},
                    {"phaseEnd", room.phase_end},
                    {"finishedAt", room.finished_at},
                    {"winner", room.winner},
                    {"cause", static_cast<int>(room.cause)},
                    {"seats", {seat_json(room.seats[0]), seat_json(room.seats[1])}},
                    {"bot", mind_json(room.bot)}};
    return j.dump();
}

std::optional<Room> decode_room(std::string_view text) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // leaves at the next test.
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    try {
        Room room;
        room.code = j.at("code").get<std::string>();
        if (!RoomStore::code_well_formed(room.code)) return std::nullopt;
        room.kind = enum_of(j.at("kind"), RoomKind::bot);
        room.bot_stepped_in = j.at("botSteppedIn").get<bool>();
        room.status = enum_of(j.at("status"), RoomStatus::finished);
        room.round = j.at("round").get<int>();
        room.opened_at = j.at("openedAt").get<int64_t>();
        room.started_at = j.at("startedAt").get<int64_t>();
        room.phase_end = j.at("phaseEnd").get<int64_t>();
        room.finished_at = j.at("finishedAt").get<int64_t>();
        room.winner = j.at("winner").get<int>();
        room.cause = enum_of(j.at("cause"), EndCause::left_countdown);
        const json& seats = j.at("seats");
        // Tested before indexing, because operator[] on a const array does not check its bounds.
        if (!seats.is_array() || seats.size() != 2) return std::nullopt;
        room.seats[0] = seat_of(seats[0]);
        room.seats[1] = seat_of(seats[1]);
        room.bot = mind_of(j.at("bot"));
        return room;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}
