/*
 * Tests receiveRequest and sendRequest over a Unix sequenced-packet socket pair. Each row of
 * messages has sendRaw send chosen bytes with chosen descriptors, then checks how receiveRequest
 * classifies the message. Only an accepted request hands over a close-on-exec descriptor that
 * reads the picture's "BM" start, and in every row the count of open descriptors is the same
 * afterwards. initTestCase must run first: it writes the file that each "file" descriptor opens.
 * sendingToAHelperThatIsGone checks that sending to a closed peer fails instead of raising
 * SIGPIPE.
 */
#include "decodeprotocol/protocol.h"
#include "decodeprotocol/transport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace decodeprotocol;

namespace {

const QSize Needed(284, 189);

int openDescriptors()
{
    // Both counts in messages are taken the same way, so only their difference matters, not the
    // exact number listed.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// One message of 'bytes' with 'descriptors' riding along, as any sender might put it.
bool sendRaw(int socket, const QByteArray &bytes, const std::vector<int> &descriptors)
{
    iovec part{const_cast<char *>(bytes.constData()), size_t(bytes.size())};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // A control buffer is sized even for no descriptors, but it is attached only when there are
    // some, so such a message carries no control data at all.
    std::vector<char> control(CMSG_SPACE(sizeof(int) * descriptors.size()));
    if (!descriptors.empty()) {
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
    }
    // MSG_NOSIGNAL turns a closed peer into a failed call rather than SIGPIPE; success means the
    // whole message went out as one packet.
    return sendmsg(socket, &message, MSG_NOSIGNAL) == bytes.size();
}

} // namespace

class TestTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void messages_data();
    void messages();
    void sendingToAHelperThatIsGone();

private:
    QTemporaryDir dir_;
    QString picture_;
};

void TestTransport::initTestCase()
{
    QVERIFY(dir_.isValid());
    picture_ = dir_.filePath(QStringLiteral("p.bmp"));
    QFile file(picture_);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("BM not much of a picture");
}

void TestTransport::messages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("descriptors"); // "file", "pipe", "folder"; "closed": no message, the end closed
    QTest::addColumn<int>("received");
    const QByteArray request = encodeRequest(Needed);
    const int asked = int(Received::Request);
    const int broken = int(Received::Broken);
    QTest::newRow("a request with its picture") << request << QStringList{"file"} << asked;
    QTest::newRow("the peer closed") << QByteArray() << QStringList{"closed"} << int(Received::Closed);
    QTest::newRow("no descriptor") << request << QStringList{} << broken;
    QTest::newRow("two descriptors") << request << QStringList{"file", "file"} << broken;
    // Six descriptors arrive where one is expected; the surplus must be closed too, which the
    // descriptor count after receiving checks.
    QTest::newRow("more descriptors than there is room for") << request << QStringList(6, QStringLiteral("file")) << broken;
    QTest::newRow("a pipe") << request << QStringList{"pipe"} << broken;
    QTest::newRow("a folder") << request << QStringList{"folder"} << broken;
    QTest::newRow("a short request") << request.chopped(1) << QStringList{"file"} << broken;
    QTest::newRow("a long message") << request + QByteArray(4096, 'x') << QStringList{"file"} << broken;
    QTest::newRow("an empty message with a descriptor") << QByteArray() << QStringList{"file"} << broken;
    QTest::newRow("a request for nothing") << encodeRequest(QSize(0, 0)) << QStringList{"file"} << broken;
}

void TestTransport::messages()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, descriptors);
    QFETCH(int, received);
    int ends[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    std::vector<int> sent;
    int pipeEnds[2] = {-1, -1};
    QCOMPARE(pipe2(pipeEnds, O_CLOEXEC), 0);
    for (const QString &kind : descriptors) {
        if (kind == "file")
            sent.push_back(open(QFile::encodeName(picture_).constData(), O_RDONLY | O_CLOEXEC));
        else if (kind == "pipe")
            sent.push_back(pipeEnds[0]);
        else if (kind == "folder")
            sent.push_back(open(QFile::encodeName(dir_.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    // The sender's end is closed and nothing is sent, so the receiver sees the stream end; -1
    // stops the cleanup below from closing it twice.
    if (descriptors == QStringList{"closed"}) {
        sent.clear();
        close(ends[0]);
        ends[0] = -1;
    } else {
        QVERIFY(sendRaw(ends[0], bytes, sent));
    }
    // Counted after sending, so descriptors still in flight are not counted. Any the receiver
    // takes in and does not hand over must be closed again for the counts to match.
    const int before = openDescriptors();

    Request request;
    QCOMPARE(int(receiveRequest(ends[1], &request)), received);
    if (received == int(Received::Request)) {
        QCOMPARE(request.needed, Needed);
        QVERIFY(request.picture >= 0);
        // The handed-over descriptor must keep close-on-exec so it cannot leak into a started
        // program.
        QVERIFY(fcntl(request.picture, F_GETFD) & FD_CLOEXEC);
        char magic[2] = {};
        // pread at offset 0 reads the file's first two bytes whatever the descriptor's position,
        // proving it is the picture written in initTestCase.
        QCOMPARE(pread(request.picture, magic, 2, 0), ssize_t(2));
        QCOMPARE(QByteArray(magic, 2), QByteArray("BM"));
        close(request.picture);
    } else {
        QCOMPARE(request.picture, -1);
    }
    // Whatever came and was not taken is closed, not left open in nobody's hands.
    QCOMPARE(openDescriptors(), before);

    // The pipe's read end is also in pipeEnds and is closed in the next loop, so it is skipped
    // here.
    for (int fd : sent) {
        if (fd != pipeEnds[0])
            close(fd);
    }
    for (int fd : {ends[0], ends[1], pipeEnds[0], pipeEnds[1]}) {
        if (fd >= 0)
            close(fd);
    }
}

void TestTransport::sendingToAHelperThatIsGone()
{
    int ends[2];
    QCOMPARE(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    // With the only reader closed, the send has nowhere to go.
    close(ends[1]);
    const int picture = open(QFile::encodeName(picture_).constData(), O_RDONLY | O_CLOEXEC);
    // No SIGPIPE: the test would end here if one came.
    QVERIFY(!sendRequest(ends[0], Needed, picture));
    close(picture);
    close(ends[0]);
}

QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
