"""Host names of the fixture site and the loopback addresses they map to."""

DISPATCH_HOST = "dispatch.orvinet.example"
OTHER_HOST = "other.orvinet.example"
CHAT_HOST = "chat.orvinet.example"

# The first name is the certificate's subject; all of them are in its SANs.
FIXTURE_HOSTS = (DISPATCH_HOST, OTHER_HOST, CHAT_HOST)

HOST_ADDRESSES = {
    DISPATCH_HOST: "127.0.0.1",
    CHAT_HOST: "127.0.0.1",
    OTHER_HOST: "127.0.0.2",
}

ORIGIN = f"https://{DISPATCH_HOST}"
MANUAL_URL = f"{ORIGIN}/index.php?p=handbuch"
CHAT_INVITE_URL = f"https://{CHAT_HOST}/invite"


def hosts_file_text():
    lines = ["127.0.0.1\tlocalhost", "::1\tlocalhost ip6-localhost ip6-loopback"]
    lines += [f"{addr}\t{host}" for host, addr in HOST_ADDRESSES.items()]
    return "\n".join(lines) + "\n"


def listen_addresses():
    return sorted(set(HOST_ADDRESSES.values()))
