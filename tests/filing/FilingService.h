#pragma once

#include "LoopbackServer.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The tax authority's filing service as the tests see it, on the loopback HTTPS server: it
// answers the query, takes the pieces of an upload, decodes their Base64, joins them, unpacks
// the archive with zlib and answers the last piece with a receipt reply.
class FilingService
{
public:
    explicit FilingService(loopback::Options options = {});

    loopback::Server server;

    // The reply to every query.
    std::string queryReply;
    // The reply to the last piece (the receipt fields).
    std::string receiptReply;
    // Answers a piece instead of the service (piece number from 1; 0 for a single piece); a
    // reply with an empty body means "no override".
    std::function<loopback::Reply(int splitNo, const loopback::Request &)> pieceOverride;
    // The signature the card puts in front of a text; seals are checked without it.
    std::string sealPrefix;

    std::vector<loopback::Request> queries() const;
    std::vector<loopback::Request> uploads() const;

    // What the last complete upload held.
    struct Received
    {
        bool complete = false;
        QByteArray archive; // the joined pieces
        QString entryName;  // the archive's one entry
        QByteArray content; // its unpacked content
        int entryCount = 0;
        QString error; // why the archive could not be read
        std::vector<qsizetype> pieceSizes;
    };
    Received received() const;

    static std::string reply(int code, const std::string &msg, const std::string &date,
                             const std::vector<std::pair<std::string, std::string>> &data);

private:
    loopback::Reply onUpload(const loopback::Request &request);
    void finish(const std::map<int, QByteArray> &pieces);

    mutable std::mutex m_mutex;
    std::map<int, QByteArray> m_pieces;
    Received m_received;
};
