// Named pipes in message mode between processes of one user on this computer: a client
// that performs transactions (one request, one reply) and a server that answers them on
// a thread of its own. The messages are opaque bytes here; the protocols fill them with
// message blocks (base/qvtmessageblock.h).
//
// A pipe is a local message socket (platform/pipes.h) in a folder only this user can
// enter, so no other user can send requests.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/classes.h"
#include "platform/ustring.h"

// Handles one pending message of the main thread as its message loop would: a pending
// synchronised call of a worker thread, or one round of the GUI's events. False when
// nothing was pending. A request to quit the GUI loop stays pending, so that the loop
// still ends afterwards. Every wait on the main thread uses it.
bool MessageProcessOne();

class TQVTNamedPipeClient : public TObject {
 public:
  TQVTNamedPipeClient();
  ~TQVTNamedPipeClient() override;
  TQVTNamedPipeClient(const TQVTNamedPipeClient&) = delete;
  TQVTNamedPipeClient& operator=(const TQVTNamedPipeClient&) = delete;

  const UString& PipeName() const { return FPipeName; }
  void SetPipeName(const UString& value);  // ignored while connected
  // The connection is open and the server has not gone away.
  bool Connected() const;

  // Opens the pipe. False at once for an empty name, when already connected or when no
  // server listens under the name; while the server's queue is full, up to five tries
  // with a wait of up to 1000 ms each.
  bool Connect();
  // Closes the pipe; a transaction waiting on another thread ends with False first.
  // Never waits for the server. Always True.
  bool Disconnect();

  // Sends the request and waits for its reply. True when a reply came (uiReceiveLength is
  // its length, 0 for an empty reply). False when not connected, while another transaction
  // of this client waits (for example one started from a message handled during the
  // wait), when the server goes away (the client is disconnected then), when Disconnect
  // is called meanwhile, or when the reply is longer than the buffer. With
  // oApplicationProcessMessages on the main thread, messages are handled during the wait
  // (MessageProcessOne), so that synchronised handlers can run.
  bool Transaction(bool oApplicationProcessMessages, const void* pDataSend, Cardinal uiDataSendLength,
                   void* pBufferReceive, Cardinal uiBufferReceiveLength, Cardinal& uiReceiveLength);

  class TThreadData;

 private:
  UString FPipeName;
  std::unique_ptr<TThreadData> obThreadData;
};

class TQVTNamedPipeServer;

// The receive handler: the request (at least 1 byte), the reply buffer of uiBufferLen =
// BufferSize bytes and uiReplyLen = 0, which the handler sets to the length of its reply
// (at most uiBufferLen: a longer one ends the connection instead of sending a cut reply;
// 0 sends an empty reply). Both buffers belong to the connection and are reused for its
// next request. An empty request, or one longer than BufferSize, ends its connection.
using TQVTNamedPipeServerReceive =
    std::function<void(TQVTNamedPipeServer* obSender, const void* pReceiveData, Cardinal uiDataLength,
                       void* pReplyData, Cardinal uiBufferLen, Cardinal& uiReplyLen)>;

class TQVTNamedPipeServer : public TObject {
 public:
  TQVTNamedPipeServer();
  ~TQVTNamedPipeServer() override;
  TQVTNamedPipeServer(const TQVTNamedPipeServer&) = delete;
  TQVTNamedPipeServer& operator=(const TQVTNamedPipeServer&) = delete;

  const UString& PipeName() const { return FPipeName; }
  void SetPipeName(const UString& value);  // ignored while open
  Cardinal BufferSize() const { return FBufferSize; }
  // Clamped to 512..65536; ignored while open. Longer requests drop their connection.
  void SetBufferSize(Cardinal value);
  // True: the handler runs on the main thread (DispatchSynchronize) while the server
  // thread waits for it.
  bool ReceiveSyncronized() const { return FReceiveSyncronized; }
  void SetReceiveSyncronized(bool value) { FReceiveSyncronized = value; }
  const TQVTNamedPipeServerReceive& OnReceive() const { return FOnReceive; }
  void SetOnReceive(TQVTNamedPipeServerReceive value);  // set it while closed
  bool IsOpen() const;

  // Starts the server thread. False when open already, without a name, or when the
  // thread cannot start. When another live server holds the name, the thread takes it
  // over as soon as it is free.
  bool Open();
  // Stops the server thread, drops every client and removes the socket. Returns at once
  // (also while a synchronised handler is pending). Always True.
  bool Close();

  class TThreadData;

 protected:
  // Hands one request to OnReceive (on the server thread, or on the main thread when
  // ReceiveSyncronized). Without a handler the reply is empty.
  virtual void DoReceive(const void* pReceiveData, Cardinal uiDataLength, void* pReplyData, Cardinal uiBufferLen,
                         Cardinal& uiReplyLen);

 private:
  void ThreadRun();

  UString FPipeName;
  std::string sPipeNameOS;  // the socket path; empty when the name is empty
  Cardinal FBufferSize = 10240;
  std::atomic<bool> FReceiveSyncronized{false};
  std::thread hThreadRead;
  std::unique_ptr<TThreadData> obThreadData;
  TQVTNamedPipeServerReceive FOnReceive;
};
