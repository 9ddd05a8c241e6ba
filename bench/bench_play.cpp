// The move rule alone, and a whole Start (501 attempts) on the real window.
#include "board/puzzleboard.h"
#include "fakeboxes.h"
#include "form1.h"
#include "platform/randomsource.h"

#include <QApplication>
#include <QPushButton>

#include <benchmark/benchmark.h>

namespace {

void TryMove(benchmark::State &state)
{
    FakeBoxes boxes;
    board::PuzzleBoard board(boxes, boxes);
    board.CaptureHome();
    board.CutPieces();
    std::int16_t k = 0;
    for (auto _ : state) {
        board.TryMove(k);
        k = std::int16_t((k + 5) & 7);
        benchmark::DoNotOptimize(board.Model);
    }
}
BENCHMARK(TryMove);

void ShuffleOnTheWindow(benchmark::State &state)
{
    static Form1 *form = [] {
        auto *f = new Form1(QStringLiteral(LUMINATA_BUILD_DIR));
        f->StartUp();
        f->show();
        return f;
    }();
    auto *start = form->findChild<QPushButton *>(QStringLiteral("OnStart"));
    for (auto _ : state)
        start->click();
}
BENCHMARK(ShuffleOnTheWindow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
