#pragma once
// Hands written XML to two readers that share no code with the toolkit: xmllint and
// Python's SAX parser with namespaces on. The SAX run answers one line per element,
// "{uri}local" followed by its namespaced attributes as " {uri}local=value".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tests/dwf/foundation/zip/ZipTestSupport.h"

namespace tsf_test {

// Skips when a peer is missing, except in CI where that is a failure.
#define TSF_REQUIRE_PEER(name)                                                                   \
    do {                                                                                         \
        if (!ziptest::havePeer(name)) {                                                          \
            if (ziptest::inCi())                                                                 \
                FAIL() << name << " missing (scripts/setup.sh installs it)";                     \
            GTEST_SKIP() << name << " not installed";                                            \
        }                                                                                        \
    } while (0)

inline std::string writeTemp(const std::string& xml, const char* stem)
{
    std::string path = testing::TempDir() + stem + std::to_string(getpid()) + ".xml";
    std::ofstream(path, std::ios::binary) << xml;
    return path;
}

// xmllint --noout: 0 when the document is well formed.
inline int xmllintStatus(const std::string& xml, std::string* messages)
{
    std::string path = writeTemp(xml, "xmllint-");
    int status = ziptest::run(testing::TempDir(), "xmllint --noout '" + path + "'", messages);
    std::remove(path.c_str());
    return status;
}

// The SAX view of the document; empty with the error in messages when it is refused.
inline std::string saxOutline(const std::string& xml, std::string* messages)
{
    static const char* const kScript =
        "import sys, xml.sax\n"
        "from xml.sax.handler import ContentHandler, feature_namespaces\n"
        "class H(ContentHandler):\n"
        "    def startElementNS(self, name, qname, attrs):\n"
        "        line = '{%s}%s' % (name[0] or '', name[1])\n"
        "        for (uri, local) in sorted(k for k in attrs.keys() if k[0]):\n"
        "            line += ' {%s}%s=%s' % (uri, local, attrs.getValue((uri, local)))\n"
        "        print(line)\n"
        "p = xml.sax.make_parser()\n"
        "p.setFeature(feature_namespaces, True)\n"
        "p.setContentHandler(H())\n"
        "p.parse(sys.argv[1])\n";
    std::string path = writeTemp(xml, "sax-");
    std::string script = writeTemp(kScript, "sax-script-");
    std::string out;
    int status = ziptest::run(testing::TempDir(), "python3 '" + script + "' '" + path + "'", &out);
    std::remove(path.c_str());
    std::remove(script.c_str());
    if (status != 0) {
        if (messages)
            *messages = out;
        return std::string();
    }
    return out;
}

} // namespace tsf_test
