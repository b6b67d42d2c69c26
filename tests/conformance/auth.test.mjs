// Sign-up with the mailed link, password sign-in, refresh and the refresh whose reply was lost,
// as the official client does them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { newAssociation, newClient, password, unique, latestMail, openMailLink } from './support.mjs';

describe('auth through the official client', () => {
  test('a sign-up confirmed through the mailed link gives a session of the new user', async () => {
    const { client, email, user, association } = await newAssociation();
    assert.equal(user.email, email);
    assert.ok(user.email_confirmed_at, 'the address is confirmed');
    const { data, error } = await client.auth.getUser();
    assert.equal(error, null);
    assert.equal(data.user.id, user.id);
    assert.equal(data.user.user_metadata.association_id, association.id);
  });

  test('a mailed link opens once', async () => {
    const client = newClient();
    const email = `${unique('once-')}@example.test`;
    const signUp = await client.auth.signUp({ email, password });
    assert.equal(signUp.error, null);
    assert.equal(signUp.data.session, null, 'no session before the address is confirmed');
    const { link } = await latestMail(email);
    assert.ok((await openMailLink(link)).access_token);
    const again = await openMailLink(link);
    assert.equal(again.access_token, undefined);
    assert.ok(again.error_code, 'the second opening names its error');
  });

  test('password sign-in, a wrong password and sign-out', async () => {
    const { email, user } = await newAssociation();
    const wrong = await newClient().auth.signInWithPassword({ email, password: 'not-the-password' });
    assert.equal(wrong.data.session, null);
    assert.equal(wrong.error?.status, 400);
    assert.equal(wrong.error?.code, 'invalid_credentials');

    // From another address, so that a throttle of failed guesses cannot stand in the way.
    const client = newClient();
    const { data, error } = await client.auth.signInWithPassword({ email, password });
    assert.equal(error, null);
    assert.equal(data.user.id, user.id);
    assert.ok(data.session.access_token && data.session.refresh_token);
    assert.ok(data.session.expires_at > Date.now() / 1000);

    assert.equal((await client.auth.signOut()).error, null);
    const after = await newClient().auth.refreshSession({ refresh_token: data.session.refresh_token });
    assert.ok(after.error, 'the signed-out session no longer refreshes');
  });

  test('refresh rotates the refresh token', async () => {
    const { client, session } = await newAssociation();
    const { data, error } = await client.auth.refreshSession();
    assert.equal(error, null);
    assert.notEqual(data.session.refresh_token, session.refresh_token);
    assert.equal(data.user.id, session.user.id);
    assert.equal((await client.auth.getUser()).data.user.id, session.user.id);

    // The rotated token once more, then the new one: still signed in with the newer session.
    const next = await client.auth.refreshSession();
    assert.equal(next.error, null);
    assert.notEqual(next.data.session.refresh_token, data.session.refresh_token);
  });

  test('a refresh whose reply was lost is answered with the active session again', async () => {
    const { client, session } = await newAssociation();
    const rotated = await client.auth.refreshSession();
    assert.equal(rotated.error, null);

    // The reply of that refresh never reached a second copy of the app: it sends the token it
    // still holds, the parent of the active one.
    const lost = newClient();
    const retry = await lost.auth.refreshSession({ refresh_token: session.refresh_token });
    assert.equal(retry.error?.code, undefined, `the retry is refused: ${retry.error?.message}`);
    assert.equal(retry.data.session.refresh_token, rotated.data.session.refresh_token);
    assert.equal(retry.data.user.id, session.user.id);

    // Nothing was revoked: the active session goes on refreshing.
    const onward = await client.auth.refreshSession();
    assert.equal(onward.error, null);
  });
});
