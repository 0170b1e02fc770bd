// Building and sending requests, and the common rule for replies of message 22.
#pragma once

#include <initializer_list>

#include "HostItems.h"
#include "Requests.h"

namespace gw {

// Fills a zeroed ModuleRequest from byte 0. Writes that would pass the end (or a limit the operation sets)
// are refused and mark the builder failed, so a request never runs over its 138 bytes.
class RequestBuilder {
public:
    explicit RequestBuilder(uint8_t operation, int limit = kModuleRequestSize);

    RequestBuilder& Byte(uint8_t value);
    RequestBuilder& Int16(int16_t value);
    RequestBuilder& Int32(int32_t value);
    RequestBuilder& Key(const ItemLocationKey& key);
    RequestBuilder& Bytes(const void* data, int length);
    // Moves the write position (must stay within the limit).
    RequestBuilder& At(int offset);
    // Room left before the limit.
    int Room() const { return m_limit - m_pos; }
    int Position() const { return m_pos; }
    bool Ok() const { return m_ok; }

    const ModuleRequest& Request() const { return m_request; }
    ModuleRequest& Request() { return m_request; }

private:
    bool Reserve(int length);

    ModuleRequest m_request{};
    int m_pos = 0;
    int m_limit;
    bool m_ok = true;
};

// Path 1: the ServerRequest event 3800/4, handled by the host before this returns.
int SendServerRequest(IModule* module, int serviceNumber, const ModuleRequest& request);

// Path 2: the payload into the packet sender's buffer, then SendPacket(message, 10000, 0, 0).
// False when the sender or its buffer is missing.
bool SendThroughPacketSender(IPacketSender* sender, int message, const void* payload, int length);

// Path 3: the payload into the packet sender's buffer, then ISafeLock::ConfirmAndSend(check id, message,
// buffer, 1, extra, -1). False when a component is missing.
bool SendThroughSafeLock(ISafeLock* safeLock, IPacketSender* sender, int checkId, int message,
                         const void* payload, int length, int extra);

// Asks the safe lock for clearance alone: (checkId, 0, null, 0, 0, -1); the answer comes as 5400/4 or 5400/2.
bool AskClearance(ISafeLock* safeLock, int checkId);

// The common rule for 2700/22: 0 for a null payload or another module's operation; otherwise 1, after
// onSuccess (Result 0) or after showing the Result (sign-widened) as a message and calling onFailure.
struct ReplyOutcome {
    bool mine;       // the reply carries one of the module's operation codes
    bool success;    // Result was 0
    ModuleReplyView reply;
};
ReplyOutcome ClassifyModuleReply(const EventRecord* record, std::initializer_list<uint8_t> ownOperations);

template <class Success, class Failure>
int HandleModuleReply(const EventRecord* record, std::initializer_list<uint8_t> ownOperations,
                      IRemindSystem* remind, Success&& onSuccess, Failure&& onFailure)
{
    const ReplyOutcome outcome = ClassifyModuleReply(record, ownOperations);
    if (!outcome.mine)
        return 0;
    if (outcome.success) {
        onSuccess(outcome.reply);
        return 1;
    }
    if (remind)
        remind->ShowMessage(static_cast<int32_t>(outcome.reply.Result()), 0);
    onFailure(outcome.reply);
    return 1;
}

} // namespace gw
