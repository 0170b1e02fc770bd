/*
 * Builds module requests byte by byte, sends them by one of three paths and sorts the replies.
 * RequestBuilder collects the fields behind an operation code and remembers the first failure, so
 * a caller can chain writes and test Ok() once before sending. The two packet paths share
 * FillSendBuffer, which copies the payload into the sender's own buffer; the event path hands over
 * the request's address instead.
 */
#include "RequestSupport.h"

#include <cstring>

namespace gw {

// The limit is forced into 1..kModuleRequestSize, so the operation byte has room even when a
// caller passes 0 or a negative limit.
RequestBuilder::RequestBuilder(uint8_t operation, int limit)
    : m_limit(limit < 1 ? 1 : (limit > kModuleRequestSize ? kModuleRequestSize : limit))
{
    m_request.bytes[0] = operation;
    m_pos = 1;
}

bool RequestBuilder::Reserve(int length)
{
    // Compared with the room left rather than by adding to m_pos, which could overflow for a huge
    // length. Failure is sticky: with limit 10 and position 8 an Int32 is refused, and so is a
    // Byte after it that would have fitted.
    if (!m_ok || length < 0 || length > m_limit - m_pos) {
        m_ok = false;
        return false;
    }
    return true;
}

// The typed writers copy the value's bytes as they lie in memory, without padding or alignment, so
// fields follow each other directly.
RequestBuilder& RequestBuilder::Byte(uint8_t value) { return Bytes(&value, 1); }
RequestBuilder& RequestBuilder::Int16(int16_t value) { return Bytes(&value, 2); }
RequestBuilder& RequestBuilder::Int32(int32_t value) { return Bytes(&value, 4); }
RequestBuilder& RequestBuilder::Key(const ItemLocationKey& key) { return Bytes(&key, 4); }

RequestBuilder& RequestBuilder::Bytes(const void* data, int length)
{
    if (Reserve(length)) {
        std::memcpy(m_request.bytes + m_pos, data, static_cast<size_t>(length));
        m_pos += length;
    }
    return *this;
}

RequestBuilder& RequestBuilder::At(int offset)
{
    // An offset equal to the limit is accepted and leaves no room. Moving back lets later writes
    // replace earlier bytes; a refused move keeps the old position.
    if (offset < 0 || offset > m_limit)
        m_ok = false;
    else
        m_pos = offset;
    return *this;
}

int SendServerRequest(IModule* module, int serviceNumber, const ModuleRequest& request)
{
    if (!module)
        return -1;
    return module->SendEvent(Event::ServerRequestType, Event::ServerRequestSub, serviceNumber,
                             reinterpret_cast<GwParam>(&request), 0, 0);
}

// Answers null when there is nothing to send from. The payload may be null only with length 0;
// otherwise it must hold length readable bytes.
static unsigned char* FillSendBuffer(IPacketSender* sender, const void* payload, int length)
{
    if (!sender || length < 0)
        return nullptr;
    unsigned char* buffer = sender->GetSendBuffer();
    if (buffer && length > 0)
        std::memcpy(buffer, payload, static_cast<size_t>(length));
    return buffer;
}

bool SendThroughPacketSender(IPacketSender* sender, int message, const void* payload, int length)
{
    if (!FillSendBuffer(sender, payload, length))
        return false;
    sender->SendPacket(message, kPacketConstant, 0, 0);
    return true;
}

bool SendThroughSafeLock(ISafeLock* safeLock, IPacketSender* sender, int checkId, int message,
                         const void* payload, int length, int extra)
{
    // Tested before the buffer is filled, so a missing safe lock leaves the sender's buffer
    // untouched.
    if (!safeLock)
        return false;
    unsigned char* buffer = FillSendBuffer(sender, payload, length);
    if (!buffer)
        return false;
    safeLock->ConfirmAndSend(checkId, message, buffer, 1, extra, -1);
    return true;
}

bool AskClearance(ISafeLock* safeLock, int checkId)
{
    if (!safeLock)
        return false;
    safeLock->ConfirmAndSend(checkId, 0, nullptr, 0, 0, -1);
    return true;
}

ReplyOutcome ClassifyModuleReply(const EventRecord* record, std::initializer_list<uint8_t> ownOperations)
{
    ReplyOutcome outcome{false, false, {nullptr}};
    if (!record)
        return outcome;
    const auto* bytes = reinterpret_cast<const uint8_t*>(record->Params[1]);
    if (!bytes)
        return outcome;
    // The view borrows the event's bytes, so the outcome must not be used after they are gone.
    outcome.reply.bytes = bytes;
    for (uint8_t op : ownOperations)
        if (op == outcome.reply.Operation())
            outcome.mine = true;
    // Tied to mine, so another module's reply with Result 0 does not count as a success here.
    outcome.success = outcome.mine && outcome.reply.Result() == 0;
    return outcome;
}

} // namespace gw
