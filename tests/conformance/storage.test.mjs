// Storage as the official client uses it: an upload, its public address, a signed download and
// the errors of a refused upload and a missing object.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { newAssociation, newClient } from './support.mjs';
import { png } from './pictures.mjs';

describe('storage through the official client', () => {
  test('upload, public address and signed download', async () => {
    const t = await newAssociation();
    const bucket = t.client.storage.from('associations');
    const name = `banners/${t.association.id}/banner.png`;
    const up = await bucket.upload(name, png, { contentType: 'image/png', upsert: true });
    assert.equal(up.error, null, up.error?.message);
    assert.equal(up.data.path, name);
    assert.equal(up.data.fullPath, `associations/${name}`);

    const { publicUrl } = bucket.getPublicUrl(name).data;
    const pub = await fetch(publicUrl);
    assert.equal(pub.status, 200);
    assert.equal(pub.headers.get('content-type'), 'image/png');
    assert.deepEqual(Buffer.from(await pub.arrayBuffer()), png);

    const signed = await bucket.createSignedUrl(name, 60);
    assert.equal(signed.error, null, signed.error?.message);
    const got = await fetch(signed.data.signedUrl);
    assert.equal(got.status, 200);
    assert.deepEqual(Buffer.from(await got.arrayBuffer()), png);
    const tampered = await fetch(signed.data.signedUrl.replace(/token=[^&]+/, 'token=x'));
    assert.equal(tampered.ok, false);

    const downloaded = await bucket.download(name);
    assert.equal(downloaded.error, null);
    assert.deepEqual(Buffer.from(await downloaded.data.arrayBuffer()), png);

    const listed = await bucket.list(`banners/${t.association.id}`);
    assert.equal(listed.error, null);
    assert.deepEqual(listed.data.map((o) => o.name), ['banner.png']);

    const removed = await bucket.remove([name]);
    assert.equal(removed.error, null);
    assert.equal((await fetch(publicUrl)).ok, false, 'a removed object is gone');
  });

  test('a refused upload and a missing object', async () => {
    const t = await newAssociation();
    const other = await newAssociation();
    const foreign = t.client.storage
      .from('associations')
      .upload(`banners/${other.association.id}/banner.png`, png, { contentType: 'image/png' });
    const refused = await foreign;
    assert.equal(refused.data, null);
    assert.ok(refused.error, 'another association\'s folder is refused');
    assert.equal(refused.error.statusCode, '403');

    const anonymous = await newClient()
      .storage.from('associations')
      .upload(`banners/${t.association.id}/banner.png`, png, { contentType: 'image/png' });
    assert.ok(anonymous.error);

    const missing = await t.client.storage.from('associations').download(`banners/${t.association.id}/none.png`);
    assert.equal(missing.data, null);
    assert.ok(missing.error);
  });
});
