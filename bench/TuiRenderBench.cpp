// What the text driver does to render the main window with a link up, with no terminal: a
// rendering of the whole window (as when it opens, or the terminal is resized), and one
// after a tick that writes the panel's eight figures, four of them new. The counter: the
// views of windows asked of the core per rendering.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "res/resource.h"
#include "text/Cp1251.h"
#include "tui/TuiDisplay.h"
#include "win/display.h"
#include "win/modal.h"
#include "win/win32.h"

namespace {

INT_PTR PanelProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// The main window on a screen of its own, its panel showing a link.
class Panel {
public:
    Panel() {
        win::InstallDisplay(&display_);
        window_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_TELVARIN_DIALOG), nullptr, PanelProc, 0);
        ShowWindow(window_, SW_SHOW);
        Set(IDC_NAME, "Провайдер"_cp);
        Set(IDC_SPEED, "33600");
        Set(IDC_COMPRESSION_IN, "12%");
        Set(IDC_COMPRESSION_OUT, "9%");
        Tick(0);
        while (win::InputPending()) win::PumpMessage();
        display_.Render();
    }
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;
    ~Panel() {
        DestroyWindow(window_);
        while (win::InputPending()) win::PumpMessage();
        win::InstallDisplay(nullptr);
    }
    // What the panel's refresh writes once a second: every figure, whether it moved or not.
    void Tick(int second) {
        const std::pair<int, std::string> figures[] = {
            {IDC_NAME, "Провайдер"_cp},
            {IDC_SPEED, "33600"},
            {IDC_RECEIVED, std::to_string(1234567 + 3000 * second)},
            {IDC_SENT, std::to_string(89012 + 400 * second)},
            {IDC_COMPRESSION_IN, "12%"},
            {IDC_COMPRESSION_OUT, "9%"},
            {IDC_MINUTES, std::to_string(10 + second / 60)},
            {IDC_COST, std::to_string(50 + second / 12)},
        };
        for (const auto& [id, text] : figures) Set(id, text);
    }
    tuidriver::TuiDisplay& display() { return display_; }
    HWND window() const { return window_; }

private:
    void Set(int id, const std::string& text) { SetWindowTextA(GetDlgItem(window_, id), text.c_str()); }

    tuidriver::TuiDisplay display_{nullptr, 80, 24};
    HWND window_{};
};

void Report(benchmark::State& state, tuidriver::TuiDisplay& display, std::uint64_t viewsBefore) {
    state.counters["views_per_render"] =
        benchmark::Counter(static_cast<double>(display.ViewsAsked() - viewsBefore), benchmark::Counter::kAvgIterations);
}

void WholeRender(benchmark::State& state) {
    Panel panel;
    const auto views = panel.display().ViewsAsked();
    for (auto _ : state) {
        panel.display().WindowChanged(panel.window(), win::Change::Moved);  // laid out anew
        benchmark::DoNotOptimize(panel.display().Render());
    }
    Report(state, panel.display(), views);
}

void TickRender(benchmark::State& state) {
    Panel panel;
    const auto views = panel.display().ViewsAsked();
    int second = 1;
    for (auto _ : state) {
        state.PauseTiming();
        panel.Tick(second++);
        state.ResumeTiming();
        benchmark::DoNotOptimize(panel.display().Render());
    }
    Report(state, panel.display(), views);
}

BENCHMARK(WholeRender);
BENCHMARK(TickRender);

}  // namespace

BENCHMARK_MAIN();
