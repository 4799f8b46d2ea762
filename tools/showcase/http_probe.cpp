// vantu_http_probe (web only): exercises the browser HTTP connection and settings storage for
// the browser tests. It POSTs to <origin>/echo, then to a port nothing listens on, and publishes
// each answer as window.vantu_http = [{result, status, body}, ...]. It also loads its settings
// file, counts one more start in it, saves it, and publishes window.vantu_starts. Keys and
// typed text edit an entry field whose text and caret it publishes as window.vantu_entry. The
// build facts and the safe-area inset go to window.vantu_facts.
#include <emscripten.h>

#include <string>
#include <vector>

#include "engine/build_info.h"
#include "engine/http_client.h"
#include "engine/platform.h"
#include "engine/store.h"

namespace {

EM_JS(void, publish_starts, (int starts, int saved), {
    window.vantu_starts = starts;
    window.vantu_saved = saved;
});

EM_JS(void, publish_facts, (int web, const char* os, int threads, double safe_top, double ratio), {
    window.vantu_facts = {web: !!web, os: UTF8ToString(os), threads: !!threads, safe_top: safe_top, ratio: ratio};
});

EM_JS(void, publish_entry, (const char* text, int caret), {
    window.vantu_entry = {text: UTF8ToString(text), caret: caret};
});

EM_JS(void, publish_answer, (int result, int status, const char* body), {
    window.vantu_http = window.vantu_http || [];
    window.vantu_http.push({result: result, status: status, body: UTF8ToString(body)});
});

struct Probe final : engine::App {
    std::unique_ptr<HttpConnection> conn = HttpConnection::create();
    std::vector<std::string> urls;
    size_t next = 0;
    bool busy = false;
    engine::TextEntry entry;

    void input(engine::Platform& p, const engine::InputEvent& e) override {
        if (const auto* k = std::get_if<engine::KeyEvent>(&e)) engine::entry_key(entry, *k, p.clipboard());
        if (const auto* t = std::get_if<engine::TextEvent>(&e)) engine::entry_insert(entry, t->utf8);
        publish_entry(entry.text.c_str(), static_cast<int>(engine::entry_caret_chars(entry)));
    }

    void start(engine::Platform& p) override {
        urls = {p.page_origin_web() + "/echo", "http://127.0.0.1:9/refused"};
        p.start_text_input();
        const std::string os(engine::os_name());
        publish_facts(engine::is_web_build(), os.c_str(), engine::has_worker_threads(), p.safe_area_top(),
                      p.pixel_ratio());
        p.vibrate(15);  // no vibrator on a desktop browser: must simply do nothing
        engine::SaveFile save(p.data_dir() + "probe.cfg");
        save.load();
        const int64_t starts = save.get("save", "starts").int_or(0) + 1;
        save.set("save", "starts", starts);
        save.set("save", "names", engine::StoreValue(engine::StoreValue::List{"caf\xC3\xA9", "Z\"oe"}));
        publish_starts(static_cast<int>(starts), save.save() ? 1 : 0);
    }
    void frame(engine::Platform&, engine::Canvas& c, double) override {
        c.fill_rect({0, 0, 20, 20}, engine::WHITE);
        if (!busy && next < urls.size()) {
            busy = conn->start({urls[next], "{\"probe\": " + std::to_string(next) + "}", false});
        }
        if (busy && conn->poll()) {
            const HttpAnswer a = conn->take_answer();
            publish_answer(a.result, a.status, a.body.c_str());
            busy = false;
            ++next;
        }
    }
};

}  // namespace

int main() {
    static Probe probe;
    engine::AppOptions o;
    o.audio = false;
    return engine::run_app(probe, o);
}
