// The protocol table and the choice of a connection's vector by its protocol id.
#include "asf/transports.h"

namespace
{

const net_family internet = {2, "internet"};

} // namespace

const net_protocol net_protocol_table[] = {
    {"ipcnmp", NET_PROTO_IPCNMP, nullptr, "namedpipe", nmp_init, nmp_term, nmp_connect, nmp_listen,
     nmp_refuse_state, nullptr, nullptr},
    {"soctcp", NET_PROTO_SOCTCP, &internet, "socket", soc_init, soc_term, soc_connect, soc_listen,
     soc_import_state, soc_parse_address_tcp, soc_format_address_tcp},
    {"socosi", NET_PROTO_SOCOSI, nullptr, "socket", soc_init, soc_term, soc_connect, soc_listen,
     soc_import_state, soc_parse_address_osi, soc_format_address_osi},
    {},
};

int net_get_protocols(const net_protocol **out)
{
    *out = net_protocol_table;
    return 0;
}

int net_select_ops(net_connection *connection)
{
    switch (connection->protocol_id) {
    case NET_PROTO_SOCTCP:
        connection->ops = soc_tcp_ops;
        return 0;
    case NET_PROTO_SOCOSI:
        connection->ops = soc_osi_ops;
        return 0;
    case NET_PROTO_IPCNMP:
        connection->ops = nmp_ops;
        return 0;
    default:
        return -1;
    }
}
