// A function call through the official client: the answer as data, and a refusal as the
// client's error with the function's own body.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { newClient, registrationBody } from './support.mjs';

describe('functions through the official client', () => {
  test('a call answers with its JSON, a refusal with an error carrying the body', async () => {
    const client = newClient();
    const body = registrationBody();
    const ok = await client.functions.invoke('association-registration', { body });
    assert.equal(ok.error, null, ok.error?.message);
    const association = ok.data.association ?? ok.data;
    assert.equal(association.name, body.name);
    assert.match(association.id, /^[0-9a-f-]{36}$/);

    const refused = await client.functions.invoke('association-registration', {
      body: { ...body, currency: 'dollars' },
    });
    assert.equal(refused.data, null);
    assert.equal(refused.error?.name, 'FunctionsHttpError');
    assert.equal(refused.error.context.status, 400);
    const reply = await refused.error.context.json();
    assert.match(JSON.stringify(reply), /currency/);

    const unknown = await client.functions.invoke('no-such-function', { body: {} });
    assert.equal(unknown.error?.name, 'FunctionsHttpError');
    assert.equal(unknown.error.context.status, 404);
  });
});
