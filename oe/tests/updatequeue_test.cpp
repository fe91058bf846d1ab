// The engine's road to the server and its views of the scene: the update queue drained once a
// frame (order, one send per object, objects that left the world, the tracker, no peer,
// states of any length and those no record carries), the scene dump read back by an
// independent struct reader, and the principal axes of the local objects against Eigen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "oe/objectengine.h"
#include "oe/tests/fakes.h"
#include "oe/tests/testutil.h"
#include "oe/whxmobject.h"
#include "zr/encode/encodebuffer.h"

namespace {

// A networked object whose state carries extra raw bits after the motion fields.
struct StateObject : WHXMObject {
    // Counted in bits, so a test can set the length of a state to the exact bit.
    int extraBits = 0;
    int writes = 0;
    void WriteState(EncodeBuffer& buf) override
    {
        // Counts how often the engine asks for the state, which shows that skipped objects are not
        // even encoded.
        ++writes;
        WHXMObject::WriteState(buf);
        for (int i = 0; i < extraBits; ++i) buf.PutBit((i * 5 + 1) % 3 == 0);
    }
};

// An object whose whole state is the given bytes, the last one cut to lastBits bits (0: all).
struct BitsObject : Object {
    std::vector<uint8_t> bytes;
    int lastBits = 0;
    void WriteState(EncodeBuffer& buf) override
    {
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Bits go out from the top of each byte. With lastBits 3, a last byte of 0xa0 (1010
            // 0000) sends 1, 0, 1.
            const int n = (i + 1 == bytes.size() && lastBits) ? lastBits : 8;
            for (int b = 7; b > 7 - n; --b) buf.PutBit((bytes[i] >> b) & 1);
        }
    }
};

// The object gets its ID and position before it meets the engine. The caller owns the extra
// reference and has to release it, which the fixtures do through their held lists.
template <class T>
T* Make(uint16_t node, uint16_t id, gvector position = gvector())
{
    T* o = new T;
    _object s;
    s.SetID(MakeID(node, id));
    s.position = position;
    o->SetState(&s);
    o->AddRef();  // the test's own reference
    return o;
}

struct Queue : EngineFixture {
    RecordingPeer peer;
    RecordingTracker tracker;
    std::vector<Object*> held;
    Queue()
    {
        // The node ID decides which objects count as local, so it is set before any object is
        // added.
        engine.SetNodeID(1);
        engine.SetPeer(&peer);
        engine.SetTracker(&tracker);
    }
    ~Queue() override
    {
        // The peer and tracker are members of this fixture and die before the base class, whose
        // destructor clears the engine again. They are detached here so that the engine is not
        // left pointing at them. The test's own references go last, so the objects outlive the
        // engine's use of them.
        engine.Clear();
        engine.SetTracker(nullptr);
        engine.SetPeer(nullptr);
        for (Object* o : held) o->Release();
    }
    StateObject* Add(uint16_t node, uint16_t id)
    {
        StateObject* o = Make<StateObject>(node, id);
        held.push_back(o);
        // With false no addition message goes out, so the peer's calls hold only what a test
        // triggers itself.
        o->AddToWorld(false);
        return o;
    }
};

}  // namespace

TEST_F(Queue, EachQueuedObjectIsSentOnceInIdOrder)
{
    StateObject* a = Add(1, 7);
    StateObject* b = Add(1, 3);
    StateObject* c = Add(2, 3);  // another node's object of the same object id
    const int32_t before = a->GetRefCount();
    // Queuing an object that already waits adds neither an entry nor a reference.
    for (int i = 0; i < 3; ++i) engine.QueueUpdate(a);
    engine.QueueUpdate(c);
    engine.QueueUpdate(b);
    EXPECT_EQ(engine.UpdateQueue().size(), 3u);
    EXPECT_EQ(a->GetRefCount(), before + 1) << "one reference per entry";
    engine.ProcessUpdateQueue();
    // The order is by object ID first and by node second, whatever the order of queuing: 1:3, then
    // 2:3, then 1:7.
    EXPECT_EQ(peer.calls, (std::vector<std::string>{"update 1:3", "update 2:3", "update 1:7"}));
    // The tracker's events carry only the object ID. The "+" entries follow the order of adding,
    // the "s" entries the order of sending.
    EXPECT_EQ(tracker.events, (std::vector<std::string>{"+7", "+3", "+3", "s3", "s3", "s7"}));
    EXPECT_EQ(a->writes, 1);
    EXPECT_TRUE(engine.UpdateQueue().empty());
    EXPECT_EQ(a->GetRefCount(), before);
    // An empty queue sends nothing.
    engine.ProcessUpdateQueue();
    EXPECT_EQ(peer.calls.size(), 3u);
}

TEST_F(Queue, TheSentStateIsWhatTheOtherNodesExtrapolate)
{
    engine.SetTime(640);
    StateObject* a = Add(1, 4);
    a->position = gvector(10, 20, 30);
    a->velocity = gvector(1, 0, 0);
    engine.QueueUpdate(a);
    engine.ProcessUpdateQueue();
    ASSERT_EQ(peer.calls, std::vector<std::string>{"update 1:4"});
    // Sending also stores the motion in the object's reference, so the local copy matches what the
    // receivers extrapolate from.
    EXPECT_EQ(a->reference.position, gvector(10, 20, 30));
    EXPECT_EQ(a->reference.velocity, gvector(1, 0, 0));
    // The bytes are the object's state: they read back as its motion at the engine time.
    EventBuf copy(int(peer.lastBytes.size()) + 1);
    copy.BeginWrite();
    for (size_t i = 0; i < peer.lastBytes.size(); ++i) copy.m_data[i] = peer.lastBytes[i];
    copy.m_len = int(peer.lastBytes.size());
    // The peer counts the bits of the whole state, whereas this field takes only those used in the
    // last byte, with 0 for a full one: 35 bits would give 3.
    copy.m_lastbits = peer.lastBits & 7;
    copy.BeginRead();
    _object_position s;
    WHXMObject::ReadMotion(copy, s);
    EXPECT_EQ(s.time, 640);
    EXPECT_EQ(s.position, gvector(10, 20, 30));
    EXPECT_EQ(s.velocity, gvector(1, 0, 0));
}

TEST_F(Queue, ObjectsThatLeftTheWorldAreSkippedAndReleased)
{
    StateObject* a = Add(1, 2);
    StateObject* b = Add(1, 5);
    engine.QueueUpdate(a);
    engine.QueueUpdate(b);
    // Leaving the world does not take the object out of the queue; its entry and reference stay
    // until the queue is processed.
    a->RemoveFromWorld();
    // Taken after the removal, so the difference below is the queue's reference alone.
    const int32_t refs = a->GetRefCount();
    engine.ProcessUpdateQueue();
    EXPECT_EQ(peer.calls, std::vector<std::string>{"update 1:5"});
    EXPECT_EQ(tracker.events.back(), "s5");
    EXPECT_EQ(a->writes, 0);
    EXPECT_EQ(a->GetRefCount(), refs - 1);
}

TEST_F(Queue, WithoutAPeerTheQueueIsOnlyEmptied)
{
    StateObject* a = Add(1, 2);
    engine.SetPeer(nullptr);
    const int32_t refs = a->GetRefCount();
    engine.QueueUpdate(a);
    engine.ProcessUpdateQueue();
    EXPECT_TRUE(engine.UpdateQueue().empty());
    // The reference taken on queuing is given back even though nothing was sent.
    EXPECT_EQ(a->GetRefCount(), refs);
    EXPECT_EQ(a->writes, 0);
    // The one event comes from adding the object; no send is reported without a peer.
    EXPECT_EQ(tracker.events, std::vector<std::string>{"+2"});
    EXPECT_TRUE(peer.calls.empty());
}

TEST_F(Queue, StatesOfAnyLengthAreSentWholeUpToWhatARecordCarries)
{
    CaptureLog log;
    StateObject* a = Add(1, 2);
    // The motion fields and 2000 more bits: far beyond a 192-byte buffer.
    a->extraBits = 2000;
    engine.QueueUpdate(a);
    engine.ProcessUpdateQueue();
    ASSERT_EQ(peer.calls, std::vector<std::string>{"update 1:2"});
    EXPECT_GT(peer.lastBits, 2000);
    // A partly used last byte counts as a whole one: 2001 bits would take 251 bytes.
    EXPECT_EQ(int(peer.lastBytes.size()), (peer.lastBits + 7) / 8);
    // Motion fields plus 2000 bits. Adding the limit minus this, plus one, brings the state to
    // 65536 bits without the test knowing how long the motion fields are, provided their length
    // stays the same.
    const int sent = peer.lastBits;

    // One bit more than the 16-bit count of a record: logged, not sent, the others still are.
    a->extraBits += ObjectEngine::kMaxStateBits - sent + 1;
    StateObject* b = Add(1, 3);
    // Object 2 comes before object 3 in sending order, so the refusal happens first and must not
    // end the loop.
    engine.QueueUpdate(a);
    engine.QueueUpdate(b);
    engine.ProcessUpdateQueue();
    EXPECT_EQ(peer.calls, (std::vector<std::string>{"update 1:2", "update 1:3"}));
    EXPECT_TRUE(log.Has("object 1/2 (type 0): its state of 65536 bits is longer than an object record carries "
                        "(65535); not sent"))
        << log.text;
    EXPECT_EQ(tracker.events.back(), "s3") << "the tracker hears only of states that went out";
    // Exactly the most a record carries still goes.
    a->extraBits -= 1;
    // The refused state left no entry behind, so the object can be queued again and is sent once
    // it fits.
    engine.QueueUpdate(a);
    engine.ProcessUpdateQueue();
    EXPECT_EQ(peer.calls.back(), "update 1:2");
    EXPECT_EQ(peer.lastBits, ObjectEngine::kMaxStateBits);
}

TEST_F(Queue, TheAdditionMessageFollowsTheSameRule)
{
    CaptureLog log;
    StateObject* big = Make<StateObject>(1, 9);
    held.push_back(big);
    big->extraBits = 3000;
    big->AddToWorld(true);
    ASSERT_EQ(peer.calls, std::vector<std::string>{"add 1:9"});
    EXPECT_GT(peer.lastBits, 3000);
    big->RemoveFromWorld();
    // The extra bits alone fill the limit, so with the motion fields the state is too long.
    big->extraBits = ObjectEngine::kMaxStateBits;
    // Drops everything recorded so far, including anything sent for the removal, so an empty list
    // means that no addition went out.
    peer.calls.clear();
    big->AddToWorld(true);
    EXPECT_TRUE(peer.calls.empty());
    EXPECT_TRUE(log.Has("object 1/9 (type 0): its state of")) << log.text;
    EXPECT_TRUE(big->IsValid()) << "the object is in the world all the same";
}

// ---- the scene dump ----

namespace {

struct Dump : EngineFixture {
    std::string dir;
    std::vector<Object*> held;
    Dump()
    {
        // A writable array, because mkdtemp replaces the X's in place with the name it picked.
        char t[] = "/tmp/kr-scenedump-XXXXXX";
        if (mkdtemp(t)) dir = t;
    }
    ~Dump() override
    {
        engine.Clear();
        for (Object* o : held) o->Release();
        // The file has to go first, since rmdir removes only an empty directory.
        std::remove((dir + "/dump").c_str());
        rmdir(dir.c_str());
    }
    BitsObject* Add(uint16_t node, uint16_t id, uint32_t type, std::vector<uint8_t> bytes, int lastBits)
    {
        BitsObject* o = Make<BitsObject>(node, id);
        // Type and state are filled in before the object joins the engine.
        o->type = type;
        o->bytes = std::move(bytes);
        o->lastBits = lastBits;
        held.push_back(o);
        engine.AddObject(o, false);
        return o;
    }
    // The dump's bytes.
    std::string Write()
    {
        const std::string path = dir + "/dump";
        FILE* f = std::fopen(path.c_str(), "wb");
        engine.DumpScene(f);
        // Comes after the real dump, so the bytes read back also show that the null call added
        // nothing to the file.
        engine.DumpScene(nullptr);  // nothing, no crash
        // Closing flushes the buffered bytes, which the second open would otherwise miss.
        std::fclose(f);
        f = std::fopen(path.c_str(), "rb");
        std::string s;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
        return s;
    }
    // What the independent reader makes of the dump.
    std::string Read()
    {
        // Reads the file that Write left in the directory, so Write has to be called first.
        const std::string cmd = "/usr/bin/python3 " + std::string(KR_TEST_DIR) + "/scenedump_reader.py " + dir + "/dump";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        // The reader's exit status is checked too; if it fails, its output is shown.
        EXPECT_EQ(pclose(p), 0) << out;
        return out;
    }
};

}  // namespace

TEST_F(Dump, AnEmptyEngineIsTenBytes)
{
    engine.SetNodeID(0x1234);
    const std::string s = Write();
    // Two bytes of node ID, low byte first, then two 4-byte counts of zero. The length is given
    // because the text would otherwise end at the first zero byte.
    EXPECT_EQ(s, std::string("\x34\x12\0\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(Read(), "node 4660\nremote 0\nlocal 0\nend 0\n");
}

TEST_F(Dump, RecordsReadBackFieldForField)
{
    engine.SetNodeID(5);
    // Remote: 5 full bytes (40 bits) and 4 bytes with 3 bits of a fifth (35 bits); local: a
    // state longer than 192 bytes, written whole.
    Add(7, 11, 4, {0x01, 0x23, 0x45, 0x67, 0x89}, 0);
    // The ID and type have their top bits set, so reading either as signed would show a negative
    // number. The 35 bits fill four bytes and 3 bits of a fifth.
    Add(9, 0xfffe, 0x80000003u, {0xde, 0xad, 0xbe, 0xef, 0xa0}, 3);
    std::vector<uint8_t> big(300);
    // The multiplier is odd, so 256 bytes pass before the pattern repeats, and a shifted or cut
    // state would show.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 37 + 1);
    // Node 5 is the engine's own, which puts this object in the local list and the other two in
    // the remote one.
    Add(5, 1, 0x8002, big, 0);
    std::string hexBig;
    char two[3];
    for (uint8_t v : big) {
        std::snprintf(two, sizeof two, "%02x", v);
        hexBig += two;
    }
    const std::string s = Write();
    // Each record has 12 bytes ahead of its state, and 35 bits are padded to 5 bytes: 2 + 4 + 17 +
    // 17 + 4 + 312 = 356.
    EXPECT_EQ(s.size(), 2 + 4 + (12 + 5) + (12 + 5) + 4 + (12 + 300));
    EXPECT_EQ(Read(), "node 5\nremote 2\n"
                      "7:11 type 4 bits 40 0123456789\n"
                      "9:65534 type 2147483651 bits 35 deadbeefa0\n"
                      "local 1\n"
                      "5:1 type 32770 bits 2400 " +
                          hexBig + "\nend 0\n");
}

// ---- the principal axes ----

namespace {

struct Axes : EngineFixture {
    std::vector<Object*> held;
    Axes() { engine.SetNodeID(1); }
    ~Axes() override
    {
        engine.Clear();
        for (Object* o : held) o->Release();
    }
    void At(gvector p, uint16_t node = 1)
    {
        // IDs run from 1 by the number of objects held, so they stay distinct within a test.
        Object* o = Make<Object>(node, uint16_t(held.size() + 1), p);
        held.push_back(o);
        engine.AddObject(o, false);
    }
    // The three axes come back scaled to half the extent of the objects along them; only the major
    // axis has unit length.
    gvector a1, a2, a3, c, major;
    void Find() { major = engine.FindMajorWorldAxis(a1, a2, a3, c); }
};

float Len(const gvector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

TEST_F(Axes, NoLocalObjectsGiveTheUnitAxes)
{
    At(gvector(500, 0, 0), 2);  // remote objects do not count
    Find();
    EXPECT_EQ(major, gvector(0, 0, 1));
    EXPECT_EQ(a1, gvector(1, 0, 0));
    EXPECT_EQ(a2, gvector(0, 1, 0));
    EXPECT_EQ(a3, gvector(0, 0, 1));
    EXPECT_EQ(c, gvector(0, 0, 0));
}

TEST_F(Axes, ObjectsAlongTheXAxis)
{
    for (int x = -100; x <= 100; x += 25) At(gvector(float(x), 0, 0));
    // Were it counted, the extent along x would run from -500 to 100 and the centre would move to
    // -200.
    At(gvector(-500, 40, 0), 3);  // remote
    Find();
    EXPECT_NEAR(Len(a1), 100.0f, 1e-3);
    // An eigenvector may point either way, so only the size of the component is compared.
    EXPECT_NEAR(std::fabs(a1.x), 100.0f, 1e-3);
    EXPECT_NEAR(Len(a2), 0.0f, 1e-4);
    EXPECT_NEAR(Len(a3), 0.0f, 1e-4);
    EXPECT_NEAR(Len(c), 0.0f, 1e-4);
    EXPECT_NEAR(std::fabs(major.x), 1.0f, 1e-6);
    EXPECT_NEAR(Len(major), 1.0f, 1e-6);
}

TEST_F(Axes, OneObjectIsItsOwnCentreAndStillGivesADirection)
{
    At(gvector(3, -4, 12));
    Find();
    EXPECT_NEAR(Len(major), 1.0f, 1e-6);
    // The single object has no extent, so the major direction cannot come from normalizing the
    // first axis, which is zero.
    EXPECT_EQ(Len(a1), 0.0f);
    EXPECT_NEAR(c.x, 3.0f, 1e-4);
    EXPECT_NEAR(c.y, -4.0f, 1e-4);
    EXPECT_NEAR(c.z, 12.0f, 1e-4);
}

TEST_F(Axes, ARandomCloudAgreesWithASelfAdjointSolver)
{
    std::mt19937 rng(38);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const Eigen::Matrix3d rot =
        Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    // The half-sides differ widely, so the variances do too (a third of the square: about 30000,
    // 2133 and 133). The order of the axes is then beyond doubt.
    const Eigen::Vector3d half(300, 80, 20), offset(1000, -500, 250);
    std::vector<Eigen::Vector3d> pts;
    for (int i = 0; i < 400; ++i) {
        Eigen::Vector3d p = offset + rot * Eigen::Vector3d(u(rng) * half.x(), u(rng) * half.y(), u(rng) * half.z());
        const gvector g(float(p.x()), float(p.y()), float(p.z()));
        pts.emplace_back(g.x, g.y, g.z);  // what the objects hold
        At(g);
    }
    Find();

    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const auto& p : pts) mean += p;
    mean /= double(pts.size());
    Eigen::Matrix3d cov = Eigen::Matrix3d::Zero();
    for (const auto& p : pts) cov += (p - mean) * (p - mean).transpose();
    cov /= double(pts.size());
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(cov);
    ASSERT_EQ(solver.info(), Eigen::Success);
    // Largest variance first: for this box it is also the longest extent.
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    const gvector* got[3] = {&a1, &a2, &a3};
    for (int k = 0; k < 3; ++k) {
        // Eigen sorts eigenvalues in increasing order, so column 2 belongs to the largest and
        // matches the first axis.
        const Eigen::Vector3d e = solver.eigenvectors().col(2 - k);
        double lo = 1e300, hi = -1e300;
        for (const auto& p : pts) {
            lo = std::min(lo, p.dot(e));
            hi = std::max(hi, p.dot(e));
        }
        // The centre is the middle of the extents, not the mean of the points. The directions are
        // orthonormal, so the three parts add up to a point, and flipping the sign of one changes
        // nothing.
        centre += e * (hi + lo) / 2;
        const Eigen::Vector3d h(got[k]->x, got[k]->y, got[k]->z);
        // The tolerance grows with the extent: for a side near 600 it is about 0.6.
        EXPECT_NEAR(h.norm(), (hi - lo) / 2, 1e-3 * (hi - lo)) << k;
        EXPECT_NEAR(std::fabs(h.normalized().dot(e)), 1.0, 1e-6) << k;
    }
    EXPECT_NEAR(c.x, centre.x(), 0.05);
    EXPECT_NEAR(c.y, centre.y(), 0.05);
    EXPECT_NEAR(c.z, centre.z(), 0.05);
    const Eigen::Vector3d m(major.x, major.y, major.z);
    EXPECT_NEAR(m.norm(), 1.0, 1e-6);
    EXPECT_NEAR(std::fabs(m.dot(solver.eigenvectors().col(2))), 1.0, 1e-6);
    EXPECT_GT(m.dot(Eigen::Vector3d(a1.x, a1.y, a1.z)), 0) << "the major axis is the first one's direction";
}
