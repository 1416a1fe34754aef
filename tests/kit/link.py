"""The share link read and made as the tests' own second codec (Python's zlib), to hold the
pages' link module (app/web/share_link.js) to: raw deflate in base64url."""
import base64
import zlib


def fragment(data, padded=False):
    """A link's fragment holding `data`, packed at zlib's best; base64's padding only if
    `padded` (the pages leave it out, and read it either way)."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    text = base64.urlsafe_b64encode(packer.compress(data) + packer.flush()).decode()
    return text if padded else text.rstrip("=")


def session_of(link):
    """The session a link holds; raises for a fragment that does not read."""
    text = link.split("#", 1)[1]
    return zlib.decompress(base64.urlsafe_b64decode(text + "=" * (-len(text) % 4)), -15)
