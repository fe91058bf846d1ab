/*
 * Pins down the binary layout of the networking interfaces: VSlot turns a pointer to a virtual
 * method into its index in the virtual table, and the first three tests compare those indices with
 * constants. Moving a listed method, or putting a new one in front of it, changes an index and
 * fails the test, while a method appended after the last listed one goes unnoticed. The last test
 * is independent of these and watches how EventBuf grows while it is written.
 */
#include "whxmnet/networkif.h"

#include <gtest/gtest.h>

#include "tests/support/vslot.h"

// Slots 0 and 1 are the two destructors of every interface.
TEST(NetworkInterfaces, NetworkIFSlotOrder)
{
    EXPECT_EQ(VSlot(&NetworkIF::Connect), 2);
    EXPECT_EQ(VSlot(&NetworkIF::Close), 3);
    EXPECT_EQ(VSlot(&NetworkIF::IsConnected), 4);
    EXPECT_EQ(VSlot(&NetworkIF::SetTransportOption), 5);
    EXPECT_EQ(VSlot(&NetworkIF::AddObject), 6);
    EXPECT_EQ(VSlot(&NetworkIF::RemoveObject), 7);
    EXPECT_EQ(VSlot(&NetworkIF::UpdateObject), 8);
    EXPECT_EQ(VSlot(&NetworkIF::UnsupportedCall), 9);
    EXPECT_EQ(VSlot(&NetworkIF::SendGameEvent), 10);
    EXPECT_EQ(VSlot(&NetworkIF::SendServerRequest), 11);
    EXPECT_EQ(VSlot(&NetworkIF::GetStats), 12);
    EXPECT_EQ(VSlot(&NetworkIF::Notify), 13);
    // WHXMClientIF carries on where NetworkIF ends: Notify has slot 13, so a method added to the
    // end of NetworkIF would push both of these down by one.
    EXPECT_EQ(VSlot(&WHXMClientIF::VerifyPassword), 14);
    EXPECT_EQ(VSlot(&WHXMClientIF::Disconnect), 15);
}

TEST(NetworkInterfaces, ReceiverSlotOrder)
{
    EXPECT_EQ(VSlot(&UDPReceiver::OnPacket), 2);
    EXPECT_EQ(VSlot(&UDPReceiver::OnBadPacket), 3);
    EXPECT_EQ(VSlot(&UDPReceiver::OnDisconnect), 4);
    EXPECT_EQ(VSlot(&UDPReceiver::OnConnect), 5);
    EXPECT_EQ(VSlot(&UDPReceiver::OnCanSend), 6);
    EXPECT_EQ(VSlot(&UDPReceiver::OnSendQueueEmpty), 7);
    EXPECT_EQ(VSlot(&UDPReceiver::OnControl), 8);
    // The count starts again at 2 here, because this interface has a table of its own and does not
    // continue after OnControl.
    EXPECT_EQ(VSlot(&ConnectionUDPReceiver::OnNewConnection), 2);
}

TEST(NetworkInterfaces, EventIFSlotOrder)
{
    EXPECT_EQ(VSlot(&EventIF::TimeSync), 2);
    EXPECT_EQ(VSlot(&EventIF::Notify), 3);
    EXPECT_EQ(VSlot(&EventIF::ReportError), 4);
    EXPECT_EQ(VSlot(&EventIF::ObjectAdd), 5);
    EXPECT_EQ(VSlot(&EventIF::ObjectRemove), 6);
    EXPECT_EQ(VSlot(&EventIF::ObjectUpdate), 7);
    EXPECT_EQ(VSlot(&EventIF::UserAdd), 8);
    EXPECT_EQ(VSlot(&EventIF::UserRemove), 9);
    EXPECT_EQ(VSlot(&EventIF::UserUpdate), 10);
    EXPECT_EQ(VSlot(&EventIF::GameEvent), 11);
    EXPECT_EQ(VSlot(&EventIF::ServerNotify), 12);
}

// The event buffer that carries one message starts at 32 bytes and doubles as it fills.
TEST(NetworkInterfaces, EventBufGrowsByDoubling)
{
    EventBuf buf;
    EXPECT_EQ(buf.GetCapacity(), 32);
    buf.BeginWrite();
    // A hundred bytes do not fit in 32 or 64, so the buffer has to grow at least twice, to 128, in
    // the middle of writing.
    for (int i = 0; i < 100; ++i) buf.PutUInt8(static_cast<uint8_t>(i), enctbl::NONE);
    buf.EndWrite();
    EXPECT_GE(buf.GetLength(), 100);
    int cap = buf.GetCapacity();
    EXPECT_TRUE(cap == 128 || cap == 256 || cap == 512) << cap;  // a power-of-two multiple of 32
    buf.BeginRead();
    // Reading 0 to 99 back in order shows that growing kept the bytes already written.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(buf.GetUInt8(enctbl::NONE), i);
}
