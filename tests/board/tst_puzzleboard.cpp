#include "board/puzzleboard.h"
#include "fakeboxes.h"
#include "scriptedrandom.h"

#include <QtTest>

#include <random>

using board::PuzzleBoard;

namespace {

struct Fixture
{
    FakeBoxes boxes;
    PuzzleBoard board{boxes, boxes};

    Fixture()
    {
        board.CaptureHome();
        board.CutPieces();
        board.Model.HoleCol = 2;
        board.Model.HoleRow = 2;
        boxes.calls.clear();
        boxes.moves = 0;
    }

    int pieceAt(int col, int row) const
    {
        for (int k = 0; k < 8; ++k) {
            if (board.Model.PieceCol[k] == col && board.Model.PieceRow[k] == row)
                return k;
        }
        return -1;
    }

    // Every box stands where the grid puts its recorded cell, in pixels.
    bool boxesOnTheirCells() const
    {
        for (int k = 0; k < 8; ++k) {
            const QPointF expected(80.0 * board.Model.PieceCol[k], 67.0 * board.Model.PieceRow[k]);
            if (boxes.position[k] != expected)
                return false;
        }
        return true;
    }
};

} // namespace

class TestPuzzleBoard : public QObject
{
    Q_OBJECT

private slots:
    void tryMove_data();
    void tryMove();
    void tryMoveMovesTheBoxBeforeTheStateAndUsesBoxZerosSize();
    void randomPressesKeepTheInvariant();
    void cutPiecesOnItsOwn();
    void resetLayoutOnItsOwn();
    void cutPiecesFailureLeavesEarlierStepsDone();
    void captureHomeRoundsTopHalfToEven();
    void shuffleDrawsEveryAttemptFromOneReseed();
    void shuffleContinuesFromTheCurrentBoard();
    void shuffleMeanRealMoves();
};

void TestPuzzleBoard::tryMove_data()
{
    QTest::addColumn<QList<int>>("setup");   // presses from the solved board
    QTest::addColumn<QPoint>("pressedCell"); // the cell of the piece pressed next
    QTest::addColumn<bool>("moves");

    const QList<int> solved;
    QTest::newRow("solved, (2,1) above the hole") << solved << QPoint(2, 1) << true;
    QTest::newRow("solved, (1,2) left of the hole") << solved << QPoint(1, 2) << true;
    for (int k : {0, 1, 2, 3, 6})
        QTest::addRow("solved, far piece %d", k) << solved << QPoint(k % 3, k / 3) << false;
    QTest::newRow("diagonal neighbour") << solved << QPoint(1, 1) << false;
    QTest::newRow("hole (2,0), same row two apart") << QList<int>{5, 2} << QPoint(0, 0) << false;
    QTest::newRow("hole (2,0), beside in row") << QList<int>{5, 2} << QPoint(1, 0) << true;
    QTest::newRow("hole (0,1), no wrap-around") << QList<int>{7, 6, 3} << QPoint(2, 1) << false;
    QTest::newRow("hole (0,1), below") << QList<int>{7, 6, 3} << QPoint(0, 2) << true;
    QTest::newRow("hole (1,1), four neighbours: right") << QList<int>{5, 4} << QPoint(2, 1) << true;
    QTest::newRow("hole (1,1), corner") << QList<int>{5, 4} << QPoint(0, 0) << false;
    QTest::newRow("back again after a move") << QList<int>{5} << QPoint(2, 2) << true;
}

void TestPuzzleBoard::tryMove()
{
    QFETCH(QList<int>, setup);
    QFETCH(QPoint, pressedCell);
    QFETCH(bool, moves);

    Fixture f;
    for (int k : setup)
        f.board.TryMove(std::int16_t(k));
    QCOMPARE(f.boxes.moves, setup.size());
    const int k = f.pieceAt(pressedCell.x(), pressedCell.y());
    QVERIFY(k >= 0);
    const board::BoardModel before = f.board.Model;
    const auto positionsBefore = f.boxes.position;

    f.board.TryMove(std::int16_t(k));

    if (!moves) {
        QCOMPARE(f.boxes.moves, setup.size());
        QCOMPARE(f.boxes.position, positionsBefore);
        QCOMPARE(f.board.Model.HoleCol, before.HoleCol);
        QCOMPARE(f.board.Model.HoleRow, before.HoleRow);
        QCOMPARE(f.board.Model.PieceCol, before.PieceCol);
        QCOMPARE(f.board.Model.PieceRow, before.PieceRow);
        return;
    }
    QCOMPARE(f.board.Model.PieceCol[k], before.HoleCol);
    QCOMPARE(f.board.Model.PieceRow[k], before.HoleRow);
    QCOMPARE(f.board.Model.HoleCol, pressedCell.x());
    QCOMPARE(f.board.Model.HoleRow, pressedCell.y());
    QCOMPARE(f.boxes.position[k], QPointF(80.0 * before.HoleCol, 67.0 * before.HoleRow));
    QVERIFY(f.board.Model.holdsEveryCellOnce());
}

void TestPuzzleBoard::tryMoveMovesTheBoxBeforeTheStateAndUsesBoxZerosSize()
{
    Fixture f;
    f.boxes.watched = &f.board.Model;
    f.board.TryMove(5);
    QCOMPARE(f.boxes.holeSeenAtMove, QPoint(2, 2));
    // Box 5 reports a larger size than box 0; the move is measured by box 0 alone.
    QCOMPARE(f.boxes.position[5], QPointF(160, 134));
    // The landing place depends only on the hole, not on where the box stood.
    f.boxes.position[5] = QPointF(999, 999);
    f.board.TryMove(5);
    QCOMPARE(f.boxes.position[5], QPointF(160, 67));
    QVERIFY(f.board.Model.isSolved());
}

void TestPuzzleBoard::randomPressesKeepTheInvariant()
{
    Fixture f;
    std::mt19937 engine(20261213);
    std::uniform_int_distribution<int> piece(0, 7);
    for (int i = 0; i < 20000; ++i) {
        f.board.TryMove(std::int16_t(piece(engine)));
        if (!f.board.Model.holdsEveryCellOnce() || !f.boxesOnTheirCells())
            QFAIL(qPrintable(QStringLiteral("broken after press %1").arg(i)));
    }
    QVERIFY(f.boxes.moves > 1000);
}

void TestPuzzleBoard::cutPiecesOnItsOwn()
{
    Fixture f;
    f.board.TryMove(5);
    f.board.TryMove(4);
    const auto positions = f.boxes.position;
    f.boxes.calls.clear();
    f.boxes.windowMode = platform::ScaleMode::Twips;

    f.board.CutPieces();

    QCOMPARE(f.boxes.windowMode, platform::ScaleMode::Pixels);
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(f.boxes.boxMode[k], platform::ScaleMode::Pixels);
        QCOMPARE(f.boxes.pictureCell[k], k);
        QCOMPARE(f.board.Model.PieceCol[k], k % 3);
        QCOMPARE(f.board.Model.PieceRow[k], k / 3);
    }
    QCOMPARE(f.boxes.position, positions); // no box moves
    QCOMPARE(f.board.Model.HoleCol, 1);    // the hole stays where it was
    QCOMPARE(f.board.Model.HoleRow, 1);
    const QStringList expected = {"windowMode 3", "innerWidth 0", "cellWidth 76", "innerHeight 0",
                                  "cellHeight 63", "cell 0", "cell 1", "cell 2", "cell 3",
                                  "cell 4", "cell 5", "cell 6", "cell 7"};
    QCOMPARE(f.boxes.calls, expected);
}

void TestPuzzleBoard::resetLayoutOnItsOwn()
{
    Fixture f;
    for (int k : {5, 4, 1, 0, 3, 4})
        f.board.TryMove(std::int16_t(k));
    const board::BoardModel scrambled = f.board.Model;
    const auto pictures = f.boxes.pictureCell;

    f.board.ResetLayout();

    QCOMPARE(f.boxes.windowMode, platform::ScaleMode::Twips);
    const double tops[] = {0, 67, 134};
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(f.boxes.boxMode[k], platform::ScaleMode::Twips);
        QCOMPARE(f.boxes.position[k], QPointF(80.0 * (k % 3), tops[k / 3]));
    }
    QCOMPARE(f.board.Model.HoleCol, 2);
    QCOMPARE(f.board.Model.HoleRow, 2);
    QCOMPARE(f.board.Model.PieceCol, scrambled.PieceCol);
    QCOMPARE(f.board.Model.PieceRow, scrambled.PieceRow);
    QCOMPARE(f.boxes.pictureCell, pictures);
}

void TestPuzzleBoard::cutPiecesFailureLeavesEarlierStepsDone()
{
    Fixture f;
    f.board.ResetLayout();
    f.boxes.hasPicture = false;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.board.CutPieces());
    QCOMPARE(f.boxes.windowMode, platform::ScaleMode::Pixels);
    QCOMPARE(f.boxes.cellWidth, 76);
    QCOMPARE(f.boxes.cellHeight, 63);
}

void TestPuzzleBoard::captureHomeRoundsTopHalfToEven()
{
    FakeBoxes boxes;
    PuzzleBoard board(boxes, boxes);
    // In twips: 2.5 -> 2, 3.5 -> 4, 4.5 -> 4, 1005 stays.
    const double tops[] = {2.5 / 15, 3.5 / 15, 4.5 / 15, 67};
    for (int k = 0; k < 4; ++k)
        boxes.position[k].setY(tops[k]);
    boxes.position[0].setX(1.5 / 15);
    board.CaptureHome();
    QCOMPARE(board.HomeTop[0], 2);
    QCOMPARE(board.HomeTop[1], 4);
    QCOMPARE(board.HomeTop[2], 4);
    QCOMPARE(board.HomeTop[3], 1005);
    QCOMPARE(board.HomeTop[7], 2010);
    QCOMPARE(board.HomeLeft[0], 1.5f); // the left edge is kept unrounded
    QCOMPARE(board.HomeLeft[5], 2400.0f);
}

void TestPuzzleBoard::shuffleDrawsEveryAttemptFromOneReseed()
{
    Fixture f;
    ScriptedRandom random;
    // floor(8 * r): 0.99999994 is the largest float below 1 and must give piece 7, not 8.
    random.draws = {0.0f, 0.124999f, 0.625f, 0.99999994f};
    f.board.Shuffle(random);
    QCOMPARE(random.reseeds, 1);
    QCOMPARE(random.drawn, board::ShuffleAttempts);
    QVERIFY(f.board.Model.holdsEveryCellOnce());
    QVERIFY(f.boxesOnTheirCells());
    // 0 and 0.124999 press piece 0, 0.625 piece 5, the last piece 7: only 5 and 7 ever move.
    for (int k : {0, 1, 2, 3, 4, 6})
        QCOMPARE(f.boxes.position[k], QPointF(80.0 * (k % 3), 67.0 * (k / 3)));
}

void TestPuzzleBoard::shuffleContinuesFromTheCurrentBoard()
{
    Fixture f;
    ScriptedRandom random;
    random.draws = {0.625f}; // piece 5 every time: it goes back and forth, 501 moves
    f.board.Shuffle(random);
    QCOMPARE(f.boxes.moves, 501);
    QCOMPARE(f.board.Model.PieceRow[5], 2); // an odd number of moves leaves it below
    f.board.Shuffle(random);
    QCOMPARE(f.boxes.moves, 1002);
    QVERIFY(f.board.Model.isSolved()); // from where the first shuffle left it, not from solved
}

void TestPuzzleBoard::shuffleMeanRealMoves()
{
    // Real moves per shuffle from the solved board have mean 166.78 and a standard deviation
    // of about 11.4 (simulated over 40000 shuffles). Over 4000 shuffles the standard error of
    // the mean is about 0.18, so a tolerance of 1.0 is over five standard errors: a correct
    // shuffle does not fail, while one that draws only pieces 0..6 or never draws piece 0
    // moves a clearly different number of pieces and does.
    constexpr int Shuffles = 4000;
    ScriptedRandom random;
    double total = 0;
    for (int i = 0; i < Shuffles; ++i) {
        Fixture f;
        random.seed = std::uint32_t(i + 1);
        f.board.Shuffle(random);
        total += f.boxes.moves;
        QVERIFY(f.board.Model.holdsEveryCellOnce());
    }
    const double mean = total / Shuffles;
    qInfo("mean real moves per shuffle: %.2f", mean);
    QVERIFY2(std::abs(mean - 166.78) < 1.0, qPrintable(QString::number(mean)));
}

QTEST_GUILESS_MAIN(TestPuzzleBoard)
#include "tst_puzzleboard.moc"
