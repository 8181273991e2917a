// The small XML parser on a 64 KiB RSS text against tinyxml2 parsing the same
// text in the same run. Target: at most 1 times tinyxml2's time (one pass, no
// entity decoding).
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <string>

#include "Online/Slim/SlimXml.h"

namespace {

// Times slim::XmlDocument and tinyxml2 on one generated feed. RssText builds the text, Text keeps
// the single copy, and each benchmark parses it whole once per iteration, then reports bytes per
// second, so the two rates compare directly.
std::string RssText() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n"
                       "<title>Promotions</title><link>https://promo.example/</link><description>News</description>\n";
    // Stops at the first size of 64,936 or more. An item with a three-digit number takes just
    // under 400 bytes, so the last one and the closing tags still end below 65,536.
    for (int i = 0; text.size() < 64 * 1024 - 600; ++i) {
        const std::string n = std::to_string(i);
        text += "<item type=\"promo\" order=\"" + n + "\">\n<id>" + n + "</id><title>Title " + n +
                "</title>\n<description>A short description of the promotion number " + n +
                "</description>\n<link>https://promo.example/item/" + n + "</link><attachment_id>" + n +
                "</attachment_id><fileType>png</fileType><fileSize>2048</fileSize><width>128</width>"
                "<height>64</height><times>3</times><button_left>No</button_left><button_right>Yes</button_right>\n"
                "</item>\n";
    }
    text += "</channel>\n</rss>\n";
    return text;
}

const std::string& Text() {
    // Built on the first call, which both benchmarks make before their timed loop, so generation
    // is not measured.
    static const std::string text = RssText();
    return text;
}

void BM_SlimParse(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        // A new document each iteration puts its construction and destruction inside the measured
        // time, as in the reference.
        slim::XmlDocument document;
        const bool ok = document.loadFromMemory(text.data(), text.size());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SlimParse);

// Reference: tinyxml2 on the same text.
void BM_TinyXml2Parse(benchmark::State& state) {
    const std::string& text = Text();
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        document.Parse(text.c_str(), text.size());
        benchmark::DoNotOptimize(document.Error());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TinyXml2Parse);

} // namespace

BENCHMARK_MAIN();
