// Save and Share, as both pages have them for a session recorded: the session as a file, or as
// a link to the replay page that holds it, copied to the clipboard where the page may write it,
// else selected for the visitor to copy. A press of either takes over from a Share still being
// made, whose link and words are then dropped.
import { makeLink } from './share_link.js';
import { downloadFile } from './startup.js';

// `session()`: the session's { bytes, digest } now; `showDigest(text)`, `showLink(href or
// null)` and `say(text)` put the outcome on the page, where `link` is the link's element.
export function saveAndShare({ win, session, link, showDigest, showLink, say }) {
  let presses = 0;

  function save() {
    ++presses;
    const now = session();
    const name = downloadFile(win.document, new Blob([now.bytes], { type: 'text/plain' }),
                              'trace');
    showDigest(now.digest);
    showLink(null);
    say('saved as ' + name);
  }

  function share() {
    const now = session(), mine = ++presses;
    showDigest(now.digest);
    showLink(null);
    say('');
    return makeLink(new URL('replay.html', win.location.href).href, now.bytes).then((made) => {
      if (mine !== presses) return;  // a later press has taken over
      if (made.refusal) return say(made.refusal);
      showLink(made.link);
      const clipboard = win.navigator.clipboard;
      const copyIt = () => {
        if (mine !== presses) return;
        win.getSelection().selectAllChildren(link);
        say('copy this link');
      };
      if (!clipboard || !clipboard.writeText) return copyIt();
      return clipboard.writeText(made.link).then(() => {
        if (mine === presses) say('copied');
      }, copyIt);
    }, (error) => {
      if (mine === presses) say('the link could not be made: ' + error.message);
    });
  }

  return { save, share };
}
