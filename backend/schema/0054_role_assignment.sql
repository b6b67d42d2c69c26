-- Leadership role assignment: the history of role changes and the stored form of a written role.
--
-- An administrator appoints a member by writing the role on the member's users row; the landed
-- users guard decides who may write it and keeps one active administrator. A trigger that runs
-- before it stores any role a client writes as its slug ("Association Administrator" becomes
-- "assoc_admin"), so that exact-slug readers keep recognising an appointed administrator.
--
-- role_assignment_history holds one row per assignment. The association's administrators and
-- staff read it, and a member reads the rows about themself; only an administrator of the
-- association inserts, in their own name, about one of its users; rows never change. The time
-- and the names beside the ids are the server's.

-- Written roles as slugs --------------------------------------------------------------------------

create or replace function kelmar.users_role_slug_store() returns trigger
language plpgsql set search_path = '' as $$
begin
  -- rows the server writes itself (older data, functions) keep what they were given
  if kelmar.is_client_request() and new.role_slug is distinct from old.role_slug
     and new.role_slug is not null then
    new.role_slug := kelmar.norm_role(new.role_slug);
  end if;
  return new;
end
$$;

-- Named to run before users_30_guard (triggers fire in name order), so the guard sees the slug.
create trigger users_20_role_slug before update of role_slug on public.users
  for each row execute function kelmar.users_role_slug_store();

-- History -----------------------------------------------------------------------------------------

create table public.role_assignment_history (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null references public.associations (id) on delete cascade,
  member_id uuid references public.users (id) on delete cascade,
  member_name text,
  old_role text,
  new_role text,
  changed_by uuid references public.users (id) on delete set null,
  changed_by_name text,
  assignment_source text,
  summary text,
  recommendation_score numeric,
  changed_at timestamptz not null default now(),
  constraint role_assignment_history_sizes check (
    coalesce(length(member_name), 0) <= 200 and coalesce(length(old_role), 0) <= 60
    and coalesce(length(new_role), 0) <= 60 and coalesce(length(changed_by_name), 0) <= 200
    and coalesce(length(assignment_source), 0) <= 40 and coalesce(length(summary), 0) <= 1000),
  constraint role_assignment_history_score check (
    recommendation_score is null or recommendation_score between 0 and 100)
);
create index role_assignment_history_association_changed_idx
  on public.role_assignment_history (association_id, changed_at desc);
create index role_assignment_history_member_idx on public.role_assignment_history (member_id);

-- The author, the names and the time come from the rows, whatever the client sent.
create or replace function kelmar.role_assignment_history_insert() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    new.changed_by := auth.uid();
    new.changed_at := now();
    new.changed_by_name := coalesce(nullif(concat_ws(' ',
        nullif(btrim((select u.first_name from public.users u where u.id = new.changed_by)), ''),
        nullif(btrim((select u.last_name from public.users u where u.id = new.changed_by)), '')),
        ''), 'Unnamed member');
    new.member_name := coalesce(nullif(concat_ws(' ',
        nullif(btrim((select u.first_name from public.users u where u.id = new.member_id)), ''),
        nullif(btrim((select u.last_name from public.users u where u.id = new.member_id)), '')),
        ''), 'Unnamed member');
    new.old_role := kelmar.norm_role(new.old_role);
    new.new_role := kelmar.norm_role(new.new_role);
  end if;
  return new;
end
$$;
create trigger role_assignment_history_10_insert before insert on public.role_assignment_history
  for each row execute function kelmar.role_assignment_history_insert();

alter table public.role_assignment_history enable row level security;

create policy role_assignment_history_select_admin on public.role_assignment_history
  for select to authenticated using (kelmar.is_assoc_admin(association_id));
create policy role_assignment_history_select_own on public.role_assignment_history
  for select to authenticated
  using (member_id = (select auth.uid()) and kelmar.is_member_of(association_id));
create policy role_assignment_history_select_staff on public.role_assignment_history
  for select to authenticated using ((select kelmar.is_staff()));
create policy role_assignment_history_insert_admin on public.role_assignment_history
  for insert to authenticated
  with check (kelmar.is_assoc_admin(association_id)
              and changed_by = (select auth.uid())
              and kelmar.user_in_association(member_id, association_id));

revoke all on public.role_assignment_history from anon;
revoke update, delete, truncate on public.role_assignment_history from authenticated;
grant select, insert on public.role_assignment_history to authenticated;
select kelmar.restrict_writes_to_open_associations('public.role_assignment_history');

-- The notices of an appointment and of a change of role, sent by the administrator's client.
insert into kelmar.client_notification_types (type) values ('role_assigned'), ('role_changed')
  on conflict do nothing;
