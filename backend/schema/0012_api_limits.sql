-- Limits that keep one caller from holding the API: statement time-outs per request role (the
-- hosted service's defaults; the server carries them into each request's transaction, since a
-- role's settings do not follow SET ROLE), and the types the association pictures may have.

alter role anon set statement_timeout = '3s';
alter role authenticated set statement_timeout = '8s';

-- Logos and cover pictures only: whatever else were stored here would be served from a public
-- address of the backend's origin.
update storage.buckets
   set allowed_mime_types = array['image/jpeg', 'image/png', 'image/webp']
 where id = 'associations';
